/*
 * Checks how knockAtBus() classifies bus addresses, each given 300 ms. It uses a real private
 * dbus-daemon, a local socket that accepts connections and never speaks, a socket path that does
 * not exist, TCP, disabled and empty addresses, and lists whose first entry is dead.
 */
#include "BusKnock.h"

#include "PrivateBus.h"

#include <QDir>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::BusAnswer;

namespace {

std::string unixPath(const QString &path)
{
    // Percent-encodes everything except '/', so the space in "silent bus" becomes %20 in the
    // address.
    return "unix:path=" + QUrl::toPercentEncoding(path, "/").toStdString();
}

TEST(BusKnockTest, OnlyABusThatTakesTheConnectionAndSaysNothingIsSilent)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir folder;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QDir(folder.path()).filePath(u"silent bus"_s)));
    const std::string silentAddress = unixPath(silent.fullServerName());
    const std::string missing = unixPath(QDir(folder.path()).filePath(u"nothing"_s));

    struct Case
    {
        const char *name;
        std::string address;
        BusAnswer expected;
    };
    const Case cases[] = {
        {"a bus", bus.address().toStdString(), BusAnswer::answers},
        {"a silent listener", silentAddress, BusAnswer::silent},
        {"no socket", missing, BusAnswer::unreachable},
        {"not a local socket", "tcp:host=127.0.0.1,port=9", BusAnswer::unreachable},
        {"switched off", "disabled:", BusAnswer::unreachable},
        {"nothing", "", BusAnswer::unreachable},
        // The bus library takes the first entry it can connect to.
        {"a dead entry before a bus", missing + ';' + bus.address().toStdString(), BusAnswer::answers},
        {"a dead entry before a silent one", missing + ';' + silentAddress, BusAnswer::silent},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::knockAtBus(c.address, 300ms), c.expected) << c.name;
}

}

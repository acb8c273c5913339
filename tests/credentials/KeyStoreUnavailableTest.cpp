// Without a Secret Service on the session bus every KeyStore operation fails with the
// "not available" status. Each case runs the operation in a child process whose environment
// names the bus, so the test's own process keeps its bus.
#include "StatusTexts.h"
#include "TestKeyring.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString notAvailable = StatusTexts::keychainBlocked(-25291);

struct BusCase
{
    const char *name;
    std::function<QString(const QTemporaryDir &)> address; // empty: no address at all
};

QString runProbe(const QString &operation, const QProcessEnvironment &environment)
{
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SECRET_STORE_PROBE), {operation});
    probe.write("xai-never-stored");
    probe.closeWriteChannel();
    if (!probe.waitForFinished(60000))
        return u"<probe did not finish>"_s;
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return u"<probe failed: "_s + QString::fromUtf8(probe.readAllStandardError()) + u">"_s;
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

TEST(KeyStoreUnavailableTest, EveryOperationReportsTheMissingService)
{
    if (!TestKeyring::isRunning())
        GTEST_SKIP() << "needs the bare bus that scripts/test.sh starts";
    ASSERT_FALSE(TestKeyring::bareBusAddress().isEmpty());

    const BusCase cases[] = {
        {"socket missing", [](const QTemporaryDir &dir) { return u"unix:path="_s + dir.filePath(u"no-bus"_s); }},
        {"bus without the service", [](const QTemporaryDir &) { return TestKeyring::bareBusAddress(); }},
        {"no bus address", [](const QTemporaryDir &) { return QString(); }},
    };
    for (const BusCase &busCase : cases) {
        SCOPED_TRACE(busCase.name);
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No X display, and a runtime folder without a bus: nothing to find or autolaunch.
        environment.remove(u"DISPLAY"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        if (const QString address = busCase.address(runtime); address.isEmpty())
            environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        else
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);

        for (const QString &operation : {u"read"_s, u"read-interactive"_s, u"save"_s, u"delete"_s}) {
            SCOPED_TRACE(operation.toStdString());
            EXPECT_EQ(runProbe(operation, environment), notAvailable);
        }
    }
}

}

/*
 * Checks that the sleep notification reacts only to logind's PrepareForSleep(true). A private
 * dbus-daemon plays the system bus, and send emits the signal from a named connection that may or
 * may not own logind's well-known name. Handlers stay installed while the object returned by
 * onWillSleep lives.
 */
#include "LogindSleepNotification.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// logind's side, played on a private system bus: the manager's PrepareForSleep signal.
class LogindSleepNotificationTest : public ::testing::Test
{
protected:
    PrivateBus systemBus;
    int announcements = 0;

    void SetUp() override { ASSERT_FALSE(systemBus.address().isEmpty()) << "dbus-daemon did not start"; }

    // Sends PrepareForSleep(`start`) from a connection that owns `name` (none: owns nothing).
    void send(bool start, const QString &connectionName, const QString &name = u"org.freedesktop.login1"_s)
    {
        QDBusConnection sender = systemBus.connect(connectionName);
        // An empty name skips the registration, so the signal comes from a connection that holds
        // only its unique name.
        if (!name.isEmpty()) {
            ASSERT_TRUE(sender.registerService(name));
        }
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s,
                                                         u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        signal << start;
        ASSERT_TRUE(sender.send(signal));
    }
    // Lets the bus deliver whatever is under way.
    static void settle() { processEventsUntil([] { return false; }, 300); }
};
}

TEST_F(LogindSleepNotificationTest, OnlyTheAnnouncementOfSleepFromLogindCounts)
{
    platform::LogindSleepNotification sleep(systemBus.connect(u"voxtrel"_s));
    const auto installation = sleep.onWillSleep([this] { ++announcements; });

    send(false, u"logind"_s);
    settle();
    EXPECT_EQ(announcements, 0) << "the end of sleep is not asked for";

    send(true, u"logind"_s);
    ASSERT_TRUE(processEventsUntil([&] { return announcements == 1; }));

    // Same signal and path, but the sending connection owns no name.
    send(true, u"impostor"_s, {});
    settle();
    EXPECT_EQ(announcements, 1) << "a sender other than logind is ignored";
}

TEST_F(LogindSleepNotificationTest, NothingArrivesOnceTheInstallationIsGone)
{
    platform::LogindSleepNotification sleep(systemBus.connect(u"voxtrel"_s));
    auto installation = sleep.onWillSleep([this] { ++announcements; });
    // Dropping the installation before the signal must disconnect the handler.
    installation.reset();
    send(true, u"logind"_s);
    settle();
    EXPECT_EQ(announcements, 0);
}

TEST_F(LogindSleepNotificationTest, WithoutASystemBusNothingIsEverAnnounced)
{
    // A connection that cannot reach any bus; installing still returns an object, and it simply
    // never fires.
    platform::LogindSleepNotification sleep(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"none"_s));
    const auto installation = sleep.onWillSleep([this] { ++announcements; });
    EXPECT_NE(installation, nullptr);
    send(true, u"logind"_s);
    settle();
    EXPECT_EQ(announcements, 0);
}

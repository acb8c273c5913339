/*
 * Tests the client call that asks an already running copy of the application to run an action over
 * D-Bus. A private bus stands in for the session bus, and RecordingCopy is registered at the
 * object path derived from the app id, keeping each raw message. The tests check the interface,
 * member, path, signature and platform-data dictionary, then aim the call at addresses where
 * nothing answers and expect false within its time limit. ApplicationBus's path and launch-token
 * helpers are checked directly.
 */
#include "ApplicationBus.h"
#include "RunningCopyCall.h"

#include "PrivateBus.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString appId = u"app.voxtrel.CallTest"_s;

// Stands in for the running copy and keeps every call as it came over the wire.
class RecordingCopy : public QDBusVirtualObject
{
public:
    // Messages in order of arrival; tests wait on its size through processEventsUntil.
    QList<QDBusMessage> calls;

    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt the message was handled, whatever its member.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        calls.append(message);
        return true;
    }
};

class RunningCopyCallTest : public ::testing::Test
{
protected:
    PrivateBus bus;
    RecordingCopy copy;

    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    // The object is registered before the name, so by the time the name is visible the path
    // already answers.
    void offerCopy()
    {
        QDBusConnection running = bus.connect(u"running"_s);
        ASSERT_TRUE(running.registerVirtualObject(QString::fromStdString(platform::ApplicationBus::objectPath(
                                                      appId.toStdString())),
                                                  &copy));
        ASSERT_TRUE(running.registerService(appId));
    }
    bool call(const std::string &token = {})
    {
        return platform::runActionInRunningCopy(bus.address().toStdString(), appId.toStdString(), "toggle-dictation",
                                                token, 2s);
    }
};

// Argument 2 is the a{sv} platform data. It arrives as a QDBusArgument and has to be streamed into
// a map; a missing argument yields an empty map.
QVariantMap platformData(const QDBusMessage &message)
{
    QVariantMap data;
    message.arguments().value(2).value<QDBusArgument>() >> data;
    return data;
}
}

TEST_F(RunningCopyCallTest, ReachesTheRunningCopyAsTheDesktopsCallAnAction)
{
    offerCopy();
    ASSERT_TRUE(call("token-7"));
    ASSERT_TRUE(processEventsUntil([&] { return !copy.calls.isEmpty(); }));
    const QDBusMessage &received = copy.calls.first();
    EXPECT_EQ(received.interface(), u"org.freedesktop.Application"_s);
    EXPECT_EQ(received.member(), u"ActivateAction"_s);
    // The path is the app id with dots turned into slashes and a leading slash.
    EXPECT_EQ(received.path(), u"/app/voxtrel/CallTest"_s);
    EXPECT_EQ(received.signature(), u"sava{sv}"_s);
    EXPECT_EQ(received.arguments().value(0).toString(), u"toggle-dictation"_s);
    // One token is sent under both keys, so receivers that read either key get it.
    EXPECT_EQ(platformData(received),
              (QVariantMap{{u"activation-token"_s, u"token-7"_s}, {u"desktop-startup-id"_s, u"token-7"_s}}));
}

TEST_F(RunningCopyCallTest, WithoutATokenThePlatformDataIsEmptyAndEachCallArrivesOnce)
{
    offerCopy();
    ASSERT_TRUE(call());
    ASSERT_TRUE(call());
    ASSERT_TRUE(processEventsUntil([&] { return copy.calls.size() == 2; }));
    EXPECT_TRUE(platformData(copy.calls.last()).isEmpty());
    // Waits 200 ms and expects the condition to stay false.
    EXPECT_FALSE(processEventsUntil([&] { return copy.calls.size() > 2; }, 200)) << "a call arrived twice";
}

TEST_F(RunningCopyCallTest, FindsNothingWhereNoCopyOrNoBusAnswers)
{
    QTemporaryDir folder;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QDir(folder.path()).filePath(u"silent bus"_s)));
    // D-Bus addresses escape most characters in values; the space in the socket name is
    // percent-encoded, while the slashes are kept.
    const std::string silentAddress =
        "unix:path=" + QUrl::toPercentEncoding(silent.fullServerName(), "/").toStdString();

    struct Case
    {
        const char *name;
        std::string address;
    };
    const Case cases[] = {
        {"a bus without the copy", bus.address().toStdString()},
        // Would hold a key binding for libdbus's 25 seconds without the call's own limit.
        {"a bus that takes the connection and says nothing", silentAddress},
        {"no socket", "unix:path=" + QDir(folder.path()).filePath(u"nothing"_s).toStdString()},
        {"a bus switched off", "disabled:"},
        {"no address", ""},
    };
    // Each case gets a 300 ms limit, so the silent socket fails fast instead of waiting for
    // libdbus's default.
    for (const Case &c : cases) {
        EXPECT_FALSE(platform::runActionInRunningCopy(c.address, appId.toStdString(), "toggle-dictation", {}, 300ms))
            << c.name;
    }
    EXPECT_TRUE(copy.calls.isEmpty());
}

TEST(ApplicationBusTest, NamesThePathAndTakesTheLaunchTokenAsTheDesktopsDo)
{
    EXPECT_EQ(platform::ApplicationBus::objectPath("app.voxtrel.Voxtrel"), "/app/voxtrel/Voxtrel");
    // A hyphen becomes an underscore, because object path elements allow only letters, digits and
    // underscores.
    EXPECT_EQ(platform::ApplicationBus::objectPath("org.example.dictation-tool"), "/org/example/dictation_tool");

    struct Case
    {
        const char *activationToken;
        const char *startupId;
        std::string expected;
    };
    // XDG_ACTIVATION_TOKEN wins when it is set and non-empty; otherwise DESKTOP_STARTUP_ID is
    // used; with neither the result is an empty string.
    const Case cases[] = {
        {"wayland-token", nullptr, "wayland-token"},
        {nullptr, "x11-id_TIME42", "x11-id_TIME42"},
        {"wayland-token", "x11-id_TIME42", "wayland-token"},
        {"", "x11-id_TIME42", "x11-id_TIME42"},
        {nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        const ScopedEnvironment activation("XDG_ACTIVATION_TOKEN", c.activationToken);
        const ScopedEnvironment startup("DESKTOP_STARTUP_ID", c.startupId);
        EXPECT_EQ(platform::ApplicationBus::activationTokenFromEnvironment(), c.expected);
    }
}

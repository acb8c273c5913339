/*
 * Checks the session-bus side of single-instance start-up against a private dbus-daemon. Each
 * fixture copy is a SessionBusInstances on its own named connection. acceptActivations makes a
 * copy the running one, and its handlers append activation tokens and action names to the
 * fixture's two lists. The tests reach it three ways: a later copy's activateRunningCopy, the free
 * runActionInRunningCopy call given a raw bus address, and plain Application method calls as a
 * desktop sends them. All copies share this thread, so replies and handler calls only happen while
 * processEventsUntil spins the event loop.
 */
#include "ApplicationActivationAdaptor.h"
#include "ApplicationBus.h"
#include "RunningCopyCall.h"
#include "SessionBusInstances.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::SessionBusInstances;

namespace {
// The bus name every copy in these tests competes for; the object path checked below is derived
// from it.
const QString appId = u"app.voxtrel.BusTest"_s;

class SessionBusInstancesTest : public ::testing::Test
{
protected:
    // A dbus-daemon of the test's own, so the real session bus is never touched; SetUp stops the
    // test when it has no address.
    PrivateBus bus;
    // Activation tokens the running copy's activation handler received, in order of arrival.
    QStringList tokens;
    // Action names the running copy's action handler received; the tests check that actions never
    // land in tokens.
    QStringList actions;

    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    // Each call gets its own connection name, so two copies compete for appId as two processes
    // would.
    std::unique_ptr<SessionBusInstances> copy(const QString &connectionName)
    {
        return std::make_unique<SessionBusInstances>(appId, bus.connect(connectionName));
    }
    // Until this runs a copy is not found by others, as the first and third tests check from both
    // sides.
    void accept(SessionBusInstances &instances)
    {
        instances.acceptActivations([this](const QString &token) { tokens.append(token); },
                                    [this](const QString &action) { actions.append(action); });
    }
};
}

TEST_F(SessionBusInstancesTest, ALaterStartReachesTheRunningCopyWithoutWaitingForIt)
{
    const auto running = copy(u"running"_s);
    const auto later = copy(u"later"_s);
    // With no owner of appId yet, the call must come back false rather than report a copy.
    EXPECT_FALSE(later->activateRunningCopy()) << "nothing is found before a copy offers itself";

    accept(*running);
    // Both live on this thread, so the running copy cannot answer while the later start is in
    // its call: one that waited for the answer would sit out the bus's 25-second timeout.
    QElapsedTimer elapsed;
    elapsed.start();
    // True while the running copy has not yet handled anything, so the call cannot have waited for
    // a reply.
    EXPECT_TRUE(later->activateRunningCopy());
    // 5000 ms leaves room for a slow machine yet fails long before a 25-second wait would end.
    EXPECT_LT(elapsed.elapsed(), 5000);
    // The handler only runs once this thread returns to the event loop, which has not happened
    // yet.
    EXPECT_TRUE(tokens.isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return !tokens.isEmpty(); }));
    // Exactly one activation, carrying the token launchToken reports for this start.
    EXPECT_EQ(tokens, QStringList{SessionBusInstances::launchToken()});
}

TEST_F(SessionBusInstancesTest, TheRunningCopyOwnsTheIdAndExportsTheApplicationInterfaceAtItsPath)
{
    const auto running = copy(u"running"_s);
    accept(*running);
    QDBusConnection observer = bus.connect(u"observer"_s);
    EXPECT_TRUE(observer.interface()->isServiceRegistered(appId).value());

    // The path is written out by hand, dots turned into slashes, so this check does not lean on
    // objectPath.
    QDBusMessage introspect = QDBusMessage::createMethodCall(appId, u"/app/voxtrel/BusTest"_s,
                                                             u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s);
    // Asynchronous because the running copy on this thread answers only while the loop below
    // spins.
    QDBusPendingCallWatcher watcher(observer.asyncCall(introspect));
    ASSERT_TRUE(processEventsUntil([&] { return watcher.isFinished(); }));
    // Introspect replies with one XML string; value(0) on a failed reply gives an empty string,
    // which fails the checks below with the text printed.
    const QString xml = watcher.reply().arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(uR"(<interface name="org.freedesktop.Application">)"_s)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(uR"(<method name="Activate">)"_s)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(uR"(<method name="ActivateAction">)"_s)) << xml.toStdString();
}

TEST_F(SessionBusInstancesTest, TheToggleCommandsCallReachesTheRunningCopyAloneWithoutBringingItForward)
{
    const auto running = copy(u"running"_s);
    // Takes a plain address and id rather than a connection, and returns whether a running copy
    // was reached.
    const auto askRunningCopy = [this] {
        return platform::runActionInRunningCopy(bus.address().toStdString(), appId.toStdString(),
                                                platform::ApplicationBus::toggleDictationAction, "token-1");
    };
    EXPECT_FALSE(askRunningCopy()) << "nothing is found before a copy offers itself";

    accept(*running);
    // Two calls in a row: both must be delivered, neither merged, and both return before the
    // handler runs.
    EXPECT_TRUE(askRunningCopy());
    EXPECT_TRUE(askRunningCopy());
    ASSERT_TRUE(processEventsUntil([&] { return actions.size() == 2; }));
    // toggleDictationAction arrives by its bus name, once per call, in order.
    EXPECT_EQ(actions, (QStringList{u"toggle-dictation"_s, u"toggle-dictation"_s}));
    EXPECT_TRUE(tokens.isEmpty()) << "an action is not an activation";
}

TEST_F(SessionBusInstancesTest, ActionsAsTheDesktopCallsThemReachTheHandlerByName)
{
    const auto running = copy(u"running"_s);
    accept(*running);
    QDBusConnection desktop = bus.connect(u"desktop"_s);
    // As gio launch and the desktops send it: (s action, av parameter, a{sv} platform data).
    for (const QVariantList &arguments :
         {QVariantList{u"toggle-dictation"_s, QVariantList{}, QVariantMap{{u"activation-token"_s, u"t"_s}}},
          QVariantList{u"something-newer"_s, QVariantList{QVariant::fromValue(QDBusVariant(42))}, QVariantMap{}}}) {
        // Cleared for each call so the check below sees only this call's action.
        actions.clear();
        QDBusMessage call = QDBusMessage::createMethodCall(appId, SessionBusInstances::objectPath(appId),
                                                           u"org.freedesktop.Application"_s, u"ActivateAction"_s);
        // The second case sends a name the handler need not know and a non-empty parameter list;
        // the call must still succeed and pass the name through unchanged.
        call.setArguments(arguments);
        QDBusPendingCallWatcher watcher(desktop.asyncCall(call));
        ASSERT_TRUE(processEventsUntil([&] { return watcher.isFinished(); }));
        EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
        EXPECT_EQ(actions, QStringList{arguments.first().toString()});
        EXPECT_TRUE(tokens.isEmpty());
    }
}

TEST_F(SessionBusInstancesTest, TheActivationTokenOfTheCallerReachesTheHandler)
{
    const auto running = copy(u"running"_s);
    accept(*running);
    QDBusConnection caller = bus.connect(u"caller"_s);

    // One Activate call's platform data and the single token the handler must receive, empty when
    // the data holds no usable token.
    struct Case
    {
        QVariantMap platformData;
        QString token;
    };
    // Exactly the maximum passes whole; the case after it adds one character and the token is
    // dropped.
    const QString longest(platform::ApplicationActivationAdaptor::maximumTokenLength, u'x');
    // The cases pin the rules: activation-token wins over desktop-startup-id, an empty or
    // oversized activation-token falls back to the startup id, a space is kept, while a newline or
    // a character such as ö drops the token. 2 << 20 is 2,097,152 characters.
    const std::vector<Case> cases = {
        {{{u"activation-token"_s, u"wayland-token"_s}}, u"wayland-token"_s},
        {{{u"desktop-startup-id"_s, u"x11-id_TIME42"_s}}, u"x11-id_TIME42"_s},
        {{{u"activation-token"_s, u"wayland-token"_s}, {u"desktop-startup-id"_s, u"x11-id_TIME42"_s}}, u"wayland-token"_s},
        {{{u"activation-token"_s, u""_s}, {u"desktop-startup-id"_s, u"x11-id_TIME42"_s}}, u"x11-id_TIME42"_s},
        {{}, {}},
        // A token no desktop makes counts as absent: a huge startup id flooded the window manager.
        {{{u"desktop-startup-id"_s, longest}}, longest},
        {{{u"desktop-startup-id"_s, longest + u'x'}}, {}},
        {{{u"desktop-startup-id"_s, QString(2 << 20, u'x')}}, {}},
        {{{u"activation-token"_s, QString(2 << 20, u'x')}, {u"desktop-startup-id"_s, u"x11-id_TIME42"_s}}, u"x11-id_TIME42"_s},
        {{{u"desktop-startup-id"_s, u"launcher-1 host_TIME42"_s}}, u"launcher-1 host_TIME42"_s},
        {{{u"desktop-startup-id"_s, u"x11-id\n_TIME42"_s}}, {}},
        {{{u"activation-token"_s, u"tök"_s}}, {}},
    };
    for (const Case &c : cases) {
        tokens.clear();
        QDBusMessage activate = QDBusMessage::createMethodCall(appId, SessionBusInstances::objectPath(appId),
                                                               u"org.freedesktop.Application"_s, u"Activate"_s);
        // Activate takes one a{sv} argument, so the map is the only element.
        activate.setArguments({c.platformData});
        QDBusPendingCallWatcher watcher(caller.asyncCall(activate));
        ASSERT_TRUE(processEventsUntil([&] { return watcher.isFinished(); }));
        EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
        // Every Activate calls the handler once, even with no usable token, so the list always
        // holds a single, possibly empty, string.
        EXPECT_EQ(tokens, QStringList{c.token});
    }
}

TEST_F(SessionBusInstancesTest, AnEndedCopyIsNoLongerFound)
{
    auto running = copy(u"running"_s);
    accept(*running);
    const auto later = copy(u"later"_s);
    // Destroying the running copy must give up appId, so the later copy finds nothing.
    running.reset();
    EXPECT_FALSE(later->activateRunningCopy());

    // The name is free again for the next copy.
    const auto next = copy(u"next"_s);
    accept(*next);
    // The later copy was made before the new owner and still reaches it, so a failed lookup is not
    // remembered between calls.
    EXPECT_TRUE(later->activateRunningCopy());
}

TEST_F(SessionBusInstancesTest, WithoutABusNothingIsFoundAndNothingIsOffered)
{
    // A socket path that does not exist gives an unconnected bus; accepting must not fail and
    // nothing is found.
    SessionBusInstances alone(appId, QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"none"_s));
    accept(alone);
    EXPECT_FALSE(alone.activateRunningCopy());
}

TEST(SessionBusInstancesPath, FollowsTheBusNameAsTheDesktopExpects)
{
    EXPECT_EQ(SessionBusInstances::objectPath(u"app.voxtrel.Voxtrel"_s), u"/app/voxtrel/Voxtrel"_s);
    // Dots become slashes and the dash, not allowed in a bus object path, becomes an underscore.
    EXPECT_EQ(SessionBusInstances::objectPath(u"org.example.dictation-tool"_s), u"/org/example/dictation_tool"_s);
}

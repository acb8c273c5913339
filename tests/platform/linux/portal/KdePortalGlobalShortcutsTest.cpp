/*
 * Runs the registration against a real desktop portal on the bus named by VOXTREL_TEST_KDE_BUS,
 * and skips when it is unset. SetUp connects, makes the registration with the manual clock and
 * installs a handler that records transitions. The test claims a chord, then presses and releases
 * its keys through a RemoteDesktop keyboard on a second connection, so the desktop handles them as
 * real key events. It then claims another chord and checks which keys the desktop reports it kept.
 */
#include "GlobalShortcutsHotKeyRegistration.h"
#include "RemoteDesktopKeyboard.h"

#include "ManualClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::HotKeyRegistration;
using platform::portal::GlobalShortcutsHotKeyRegistration;
using Claim = HotKeyRegistration::Claim;
using Modifier = HotKeyRegistration::Modifier;
using Transition = HotKeyRegistration::Transition;

namespace {
constexpr quint32 controlKey = 0xffe3; // Control_L
constexpr quint32 altKey = 0xffe9;     // Alt_L
constexpr quint32 spaceKey = 0x0020;

// KDE Plasma's own portal (xdg-desktop-portal with its KDE backend) on the headless KWin of
// scripts/services/kde-portal.sh. The chord is pressed through the RemoteDesktop portal, so
// KWin and its shortcut service handle it like a keyboard's.
class KdePortalGlobalShortcutsTest : public testing::Test
{
protected:
    ManualClock clock;
    // Starts as an unconnected named connection until SetUp replaces it with the real bus.
    QDBusConnection bus{u"unconnected"_s};
    std::unique_ptr<GlobalShortcutsHotKeyRegistration> registration;
    std::unique_ptr<platform::Installation> handler;
    QList<Transition> transitions;

    void SetUp() override
    {
        const QString address = qEnvironmentVariable("VOXTREL_TEST_KDE_BUS");
        if (address.isEmpty())
            GTEST_SKIP() << "VOXTREL_TEST_KDE_BUS is unset: run through scripts/test.sh -R KdePortal";
        bus = QDBusConnection::connectToBus(address, u"voxtrel"_s);
        ASSERT_TRUE(bus.isConnected());
        // No deadlines are passed here, unlike in the tests against the test portal.
        registration = std::make_unique<GlobalShortcutsHotKeyRegistration>(bus, clock, u"app.voxtrel.Test"_s);
        handler = registration->installHandler([this](Transition transition) { transitions.append(transition); });
    }
    void TearDown() override
    {
        handler.reset();
        registration.reset();
    }

    bool waitForClaim(Claim claim)
    {
        // 15 s, because a real desktop answers more slowly than the test portal.
        return processEventsUntil([&] { return registration->claimStatus().claim == claim; }, 15000);
    }
};
}

TEST_F(KdePortalGlobalShortcutsTest, TheChordIsBoundPressedReleasedAndRebound)
{
    const auto claim = registration->registerHotKey(Modifier::control | Modifier::option);
    ASSERT_TRUE(waitForClaim(Claim::held));
    EXPECT_EQ(registration->claimStatus().boundTrigger, QString()) << "bound as asked: Ctrl+Alt+Space";

    // A separate connection, so the keyboard session belongs to a different client than the
    // registration.
    RemoteDesktopKeyboard keyboard(QDBusConnection::connectToBus(qEnvironmentVariable("VOXTREL_TEST_KDE_BUS"),
                                                                 u"keyboard"_s));
    ASSERT_TRUE(keyboard.start());
    // Keys go down as control, alt, space and come up in the reverse order, like a person's chord.
    for (const quint32 key : {controlKey, altKey, spaceKey})
        ASSERT_TRUE(keyboard.key(key, true));
    // Pressed must arrive before the keys are released.
    EXPECT_TRUE(processEventsUntil([&] { return !transitions.isEmpty(); }, 5000));
    for (const quint32 key : {spaceKey, altKey, controlKey})
        ASSERT_TRUE(keyboard.key(key, false));
    EXPECT_TRUE(processEventsUntil([&] { return transitions.size() >= 2; }, 5000));
    EXPECT_EQ(transitions, (QList<Transition>{Transition::pressed, Transition::released}));

    // Plasma 5.27 keeps the keys it bound from the session's first list: the other chord is
    // asked for, and what the desktop kept is shown.
    const auto other = registration->registerHotKey(Modifier::command | Modifier::shift);
    // Held may still be read from the first chord, so the reported trigger is polled below.
    ASSERT_TRUE(waitForClaim(Claim::held));
    EXPECT_TRUE(processEventsUntil([&] { return !registration->claimStatus().boundTrigger.isEmpty(); }, 5000));
    EXPECT_EQ(registration->claimStatus().boundTrigger, u"Ctrl+Alt+Space"_s);
}

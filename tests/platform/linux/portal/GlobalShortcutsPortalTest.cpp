/*
 * Tests the global-shortcut registration against a test portal process on a private D-Bus session
 * bus, along with helpers that write a modifier set in the portal's trigger notation, compare a
 * desktop's key description with a trigger, and build request paths. Each fixture test starts the
 * portal with its own options, makes a registration on a fresh bus connection driven by the manual
 * clock, and installs a handler that records transitions. It then claims a chord and runs the
 * event loop until the claim status reaches the expected value. The portal is driven over a
 * separate "control" connection: control() simulates presses, releases, rebinds and answers, and
 * status() returns counts of creates, binds, closes and open sessions. The last fixture puts the
 * dictation shortcut monitor on the same registration and checks what it reports and when it
 * toggles.
 */
#include "GlobalShortcutsHotKeyRegistration.h"
#include "PortalRequest.h"
#include "PortalTrigger.h"
#include "StandInPortalProcess.h"
#include "shell/DictationShortcutMonitor.h"

#include "FakeAccessibilityTrust.h"
#include "FakeInputEventMonitor.h"
#include "ManualClock.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::HotKeyRegistration;
using platform::portal::GlobalShortcutsHotKeyRegistration;
using Claim = HotKeyRegistration::Claim;
using Modifier = HotKeyRegistration::Modifier;
using Transition = HotKeyRegistration::Transition;

namespace {
// The two modifier sets the tests claim; the key itself is not passed, and the triggers built from
// them end in space, e.g. CTRL+ALT+space.
const HotKeyRegistration::Modifiers controlOptionSpace = Modifier::control | Modifier::option;
const HotKeyRegistration::Modifiers commandShiftSpace = Modifier::command | Modifier::shift;
// Of these deadlines only the approval one is reached in these tests, by advancing the manual
// clock by it when the portal is told to give no answer.
const platform::portal::PortalDeadlines deadlines{.answer = 5s, .approval = 60s};

// The program's side against the stand-in portal on a private session bus. Time for the
// portal's answers moves only with the test's clock; the bus itself runs for real.
class GlobalShortcutsPortalTest : public testing::Test
{
protected:
    PrivateBus bus;
    ManualClock clock;
    // The portal gets the bus address and its own connection named "control", which control() and
    // status() go through; it is not running after construction, so each test or fixture starts it
    // with the options it needs.
    StandInPortalProcess portal{bus.address(), bus.connect(u"control"_s)};
    std::unique_ptr<GlobalShortcutsHotKeyRegistration> registration;
    std::unique_ptr<platform::Installation> handler;
    // Every transition the handler received, in arrival order; tests compare the whole list or
    // count it.
    QList<Transition> transitions;

    // An empty address means the private bus daemon never came up, and every bus-based test would
    // fail.
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }
    void TearDown() override
    {
        // Released in the reverse of the order they were made: the installation from
        // installHandler goes before the registration that made it.
        handler.reset();
        registration.reset();
    }

    void makeRegistration()
    {
        // Each registration gets its own named connection and the manual clock, so its deadlines
        // pass only when a test advances the clock.
        registration = std::make_unique<GlobalShortcutsHotKeyRegistration>(bus.connect(u"voxtrel"_s), clock,
                                                                           u"app.voxtrel.Test"_s, deadlines);
        handler = registration->installHandler([this](Transition transition) { transitions.append(transition); });
    }

    bool waitForClaim(Claim claim)
    {
        // Runs the event loop until the claim matches, within processEventsUntil's default limit;
        // false if it never does.
        return processEventsUntil([&] { return registration->claimStatus().claim == claim; });
    }
    // Empty while the desktop bound the chord as asked; otherwise the desktop's own description of
    // the keys it bound, e.g. "Ctrl+Alt+D".
    QString boundTrigger() const { return registration->claimStatus().boundTrigger; }

    // Presses and releases the shortcut at the desktop, and lets the signals arrive.
    void pressAndRelease(const QString &id = GlobalShortcutsHotKeyRegistration::shortcutId())
    {
        // Counting from the current size lets this be called again after earlier presses, e.g.
        // waiting for 4 after 2.
        const qsizetype before = transitions.size();
        ASSERT_TRUE(portal.control(u"Press"_s, {id}));
        ASSERT_TRUE(portal.control(u"Release"_s, {id}));
        // The 1000 ms wait's result is not checked, so a missing or extra transition shows up in
        // the caller's comparison instead.
        processEventsUntil([&] { return transitions.size() >= before + 2; }, 1000);
    }
    // Runs the event loop for 200 ms with a condition that never holds, so late signals arrive
    // before a test checks that nothing more happened.
    static void settle() { processEventsUntil([] { return false; }, 200); }
};

// KDE Plasma 5.27 takes the shortcuts only from CreateSession and ignores BindShortcuts' list;
// the interface's description says BindShortcuts. The program is right with either.
class GlobalShortcutsBackendTest : public GlobalShortcutsPortalTest, public testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        GlobalShortcutsPortalTest::SetUp();
        // The parameter, "create" or "bind", chooses whether the portal takes the shortcuts from
        // CreateSession's list or from BindShortcuts' list.
        ASSERT_TRUE(portal.start({u"--shortcuts-from"_s, GetParam()}));
    }
    bool takesCreateSessionsList() const { return GetParam() == u"create"_s; }
};
}

TEST(PortalTrigger, TheChordsInThePortalsNotation)
{
    // Control becomes CTRL, option ALT, command LOGO and shift SHIFT, each pair followed by space.
    EXPECT_EQ(platform::portal::preferredTrigger(controlOptionSpace), u"CTRL+ALT+space"_s);
    EXPECT_EQ(platform::portal::preferredTrigger(commandShiftSpace), u"LOGO+SHIFT+space"_s);
}

TEST(PortalTrigger, ADesktopsDescriptionMatchesTheSameKeysOnly)
{
    // The order of modifiers, Meta or Super for LOGO, and the <Control> notation do not matter; a
    // different key, a missing modifier or an extra one does.
    const struct
    {
        const char16_t *description;
        const char16_t *trigger;
        bool same;
    } cases[] = {
        {u"Ctrl+Alt+Space", u"CTRL+ALT+space", true},
        {u"Alt+Ctrl+Space", u"CTRL+ALT+space", true},
        {u"Meta+Shift+Space", u"LOGO+SHIFT+space", true},
        {u"Super+Shift+Space", u"LOGO+SHIFT+space", true},
        {u"<Control><Alt>space", u"CTRL+ALT+space", true},
        {u"Ctrl+Alt+D", u"CTRL+ALT+space", false},
        {u"Ctrl+Space", u"CTRL+ALT+space", false},
        {u"Ctrl+Alt+Shift+Space", u"CTRL+ALT+space", false},
    };
    for (const auto &c : cases) {
        const QString description = QString::fromUtf16(c.description);
        // The streamed description names the failing case.
        EXPECT_EQ(platform::portal::describesTrigger(description, QString::fromUtf16(c.trigger)), c.same)
            << description.toStdString();
    }
}

TEST(PortalRequest, TheRequestPathFollowsTheCallersUniqueName)
{
    // The unique name ":1.42" loses its colon and has its dot replaced by an underscore, then the
    // token is added below the portal's request prefix.
    EXPECT_EQ(platform::portal::PortalRequest::requestPath(u":1.42"_s, u"t_1"_s),
              u"/org/freedesktop/portal/desktop/request/1_42/t_1"_s);
}

TEST_P(GlobalShortcutsBackendTest, TheBoundChordsPressAndReleaseArriveAsTransitions)
{
    makeRegistration();
    const auto claim = registration->registerHotKey(controlOptionSpace);
    ASSERT_NE(claim, nullptr);
    // The claim is already waiting when registerHotKey returns; the desktop's answer only comes in
    // through the event loop.
    EXPECT_EQ(registration->claimStatus().claim, Claim::waiting) << "the desktop answers later";
    ASSERT_TRUE(waitForClaim(Claim::held));
    EXPECT_EQ(boundTrigger(), QString()) << "bound as asked";
    const QVariantMap status = portal.status();
    EXPECT_EQ(status.value(u"creates"_s).toInt(), 1);
    EXPECT_EQ(status.value(u"binds"_s).toInt(), 1);
    // One CreateSession and one BindShortcuts, with the chord written in the portal's notation.
    EXPECT_EQ(status.value(u"lastPreferred"_s).toString(), u"CTRL+ALT+space"_s);

    pressAndRelease();
    EXPECT_EQ(transitions, (QList<Transition>{Transition::pressed, Transition::released}));

    // Presses of another id must not reach the handler; settle gives them time to arrive before
    // the count is checked.
    pressAndRelease(u"another-programs-shortcut"_s);
    settle();
    EXPECT_EQ(transitions.size(), 2) << "only this program's shortcut counts";
}

TEST_P(GlobalShortcutsBackendTest, AnotherChoiceRebindsOnTheSameSession)
{
    makeRegistration();
    auto first = registration->registerHotKey(controlOptionSpace);
    ASSERT_TRUE(waitForClaim(Claim::held));

    const auto second = registration->registerHotKey(commandShiftSpace);
    first.reset(); // the earlier claim's removal must not end the later one
    // The claim may still read held from the first chord, so this alone does not show the rebind
    // finished; the bind count below does.
    ASSERT_TRUE(waitForClaim(Claim::held));
    ASSERT_TRUE(processEventsUntil([&] { return portal.status().value(u"binds"_s).toInt() == 2; }));
    const QVariantMap status = portal.status();
    EXPECT_EQ(status.value(u"creates"_s).toInt(), 1) << "one session for the program's life";
    EXPECT_EQ(status.value(u"lastPreferred"_s).toString(), u"LOGO+SHIFT+space"_s);
    settle(); // the read-back
    // A backend that only reads CreateSession keeps the keys it bound first, and the user is shown them.
    EXPECT_EQ(boundTrigger(), takesCreateSessionsList() ? u"Ctrl+Alt+Space"_s : QString());

    // The handler installed before both claims still receives the shortcut after the first claim
    // is gone.
    pressAndRelease();
    EXPECT_EQ(transitions, (QList<Transition>{Transition::pressed, Transition::released}));
}

// Each backend test runs twice and is named by its parameter, create or bind.
INSTANTIATE_TEST_SUITE_P(Portal, GlobalShortcutsBackendTest, testing::Values(u"create"_s, u"bind"_s),
                         [](const auto &info) { return info.param.toStdString(); });

TEST_F(GlobalShortcutsPortalTest, WithoutAnyClaimNoSessionIsMade)
{
    ASSERT_TRUE(portal.start());
    makeRegistration();
    settle();
    // The portal is running, yet without registerHotKey no CreateSession reaches it within the 200
    // ms settle.
    EXPECT_EQ(portal.status().value(u"creates"_s).toInt(), 0) << "a tapped key never asks the desktop";
}

TEST_F(GlobalShortcutsPortalTest, APortalWithoutTheInterfaceOrNoneAtAllIsUnsupportedWithoutWaiting)
{
    // First no portal at all, then one started with the options traced as lacking the
    // GlobalShortcuts interface.
    const std::optional<QStringList> portals[] = {std::nullopt, QStringList{u"--version"_s, u"0"_s}};
    for (const auto &options : portals) {
        SCOPED_TRACE(options ? "without GlobalShortcuts" : "no portal");
        if (options) {
            ASSERT_TRUE(portal.start(*options));
        }
        makeRegistration();
        const auto claim = registration->registerHotKey(controlOptionSpace);
        // The clock stands still: no deadline is needed for this answer.
        EXPECT_TRUE(waitForClaim(Claim::unsupported));
        // Each round starts from a fresh registration; stop must succeed even in the round where
        // the portal was never started.
        registration.reset();
        ASSERT_TRUE(portal.stop());
    }
}

TEST_F(GlobalShortcutsPortalTest, ClosingTheRegistrationClosesItsSession)
{
    ASSERT_TRUE(portal.start());
    makeRegistration();
    const auto claim = registration->registerHotKey(controlOptionSpace);
    ASSERT_TRUE(waitForClaim(Claim::held));
    ASSERT_EQ(portal.status().value(u"sessions"_s).toInt(), 1);
    // As in TearDown, the installation goes first; destroying the registration must then close its
    // session at the portal.
    handler.reset();
    registration.reset();
    // The close travels over the bus, so the count is polled rather than read at once.
    EXPECT_TRUE(processEventsUntil([&] { return portal.status().value(u"closes"_s).toInt() == 1; }));
    EXPECT_EQ(portal.status().value(u"sessions"_s).toInt(), 0);
}

TEST_F(GlobalShortcutsPortalTest, WhatTheDesktopBoundInsteadIsReported)
{
    ASSERT_TRUE(portal.start());
    // BindAs makes the portal bind the next chord as the given keys instead of the ones asked for.
    ASSERT_TRUE(portal.control(u"BindAs"_s, {u"Ctrl+Alt+D"_s}));
    makeRegistration();
    const auto claim = registration->registerHotKey(controlOptionSpace);
    ASSERT_TRUE(waitForClaim(Claim::held));
    // Held can be reported before the description is read back, so the trigger is polled
    // separately.
    EXPECT_TRUE(processEventsUntil([&] { return boundTrigger() == u"Ctrl+Alt+D"_s; }));

    // The user changes the keys in the desktop's settings.
    ASSERT_TRUE(portal.control(u"Rebind"_s, {u"Meta+F9"_s}));
    EXPECT_TRUE(processEventsUntil([&] { return boundTrigger() == u"Meta+F9"_s; }));
    ASSERT_TRUE(portal.control(u"Rebind"_s, {u"Alt+Ctrl+Space"_s}));
    // "Alt+Ctrl+Space" names the asked keys in another order, so the reported trigger empties
    // again.
    EXPECT_TRUE(processEventsUntil([&] { return boundTrigger().isEmpty(); })) << "back to the chord asked for";
    EXPECT_EQ(registration->claimStatus().claim, Claim::held);
}

TEST_F(GlobalShortcutsPortalTest, APortalThatRestartsGetsANewSession)
{
    ASSERT_TRUE(portal.start());
    makeRegistration();
    int changes = 0;
    // Counts every claim change while watch is alive.
    const auto watch = registration->onClaimChanged([&] { ++changes; });
    const auto claim = registration->registerHotKey(controlOptionSpace);
    ASSERT_TRUE(waitForClaim(Claim::held));

    ASSERT_TRUE(portal.stop());
    // The clock stands still here, so losing the portal needs no deadline.
    EXPECT_TRUE(waitForClaim(Claim::unsupported));

    ASSERT_TRUE(portal.start());
    ASSERT_TRUE(waitForClaim(Claim::held));
    // The restarted portal counts from zero, so one create means the registration made a new
    // session without a new registerHotKey.
    EXPECT_EQ(portal.status().value(u"creates"_s).toInt(), 1) << "the new portal has the session";
    EXPECT_EQ(portal.status().value(u"lastPreferred"_s).toString(), u"CTRL+ALT+space"_s);
    pressAndRelease();
    EXPECT_EQ(transitions, (QList<Transition>{Transition::pressed, Transition::released}));
    // At least three, because held, lost and held again each announce a change, and other changes
    // may also be counted.
    EXPECT_GE(changes, 3) << "held, lost and held again were announced";
}

TEST_F(GlobalShortcutsPortalTest, TheApplicationRegistersFirstWhereThePortalAsks)
{
    const struct
    {
        QStringList options;
        // With --registry the portal expects the registration's app id at CreateSession; without
        // it the expected id is empty.
        QString appId;
    } cases[] = {{{u"--registry"_s}, u"app.voxtrel.Test"_s}, {{}, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        ASSERT_TRUE(portal.start(c.options));
        makeRegistration();
        const auto claim = registration->registerHotKey(controlOptionSpace);
        EXPECT_TRUE(waitForClaim(Claim::held));
        EXPECT_EQ(portal.status().value(u"appIdAtCreate"_s).toString(), c.appId);
        registration.reset();
        ASSERT_TRUE(portal.stop());
    }
}

// The shortcut monitor on the portal's registration, as a Wayland session runs it.
class PortalShortcutMonitorTest : public GlobalShortcutsPortalTest
{
protected:
    FakeInputEventMonitor global;
    FakeInputEventMonitor local;
    FakeAccessibilityTrust accessibility;
    // The texts the monitor reports (waiting, declined, unsupported) come from these limits, so
    // tests compare against the same values.
    const ShortcutLimits limits = ShortcutLimits::waylandPortal();
    std::unique_ptr<DictationShortcutMonitor> monitor;
    int toggles = 0;
    // The last availabilityReported pair; empty until the first report.
    std::optional<std::pair<bool, std::optional<QString>>> report;
    QString reportedTrigger;

    void SetUp() override
    {
        GlobalShortcutsPortalTest::SetUp();
        makeRegistration();
        monitor = std::make_unique<DictationShortcutMonitor>(
            DictationShortcutMonitor::Services{*registration, global, local, accessibility, clock, limits});
        QObject::connect(monitor.get(), &DictationShortcutMonitor::triggered, [this] { ++toggles; });
        QObject::connect(monitor.get(), &DictationShortcutMonitor::availabilityReported,
                         [this](bool available, const std::optional<QString> &error) { report = {available, error}; });
        QObject::connect(monitor.get(), &DictationShortcutMonitor::boundTriggerReported,
                         [this](const QString &trigger) { reportedTrigger = trigger; });
    }
    void TearDown() override
    {
        // The monitor uses the registration and the fakes, so it is destroyed before the base
        // releases the handler and registration.
        monitor.reset();
        GlobalShortcutsPortalTest::TearDown();
    }
    bool waitForReport(bool available, const std::optional<QString> &error)
    {
        // Both the availability and the error text must match, so a different text counts as no
        // match.
        return processEventsUntil([&] { return report == std::make_pair(available, error); });
    }
};

TEST_F(PortalShortcutMonitorTest, AHeldChordTogglesOnceOnRelease)
{
    ASSERT_TRUE(portal.start());
    monitor->start(DictationShortcut::controlOptionSpace);
    // The first report comes during start: not available, with the waiting text, while the desktop
    // has not answered.
    EXPECT_EQ(report, std::make_pair(false, limits.chordWaiting));
    ASSERT_TRUE(waitForReport(true, std::nullopt));

    // Three presses without a release stand for key repeat; none of them toggles.
    for (int repeat = 0; repeat < 3; ++repeat)
        ASSERT_TRUE(portal.control(u"Press"_s, {GlobalShortcutsHotKeyRegistration::shortcutId()}));
    settle();
    EXPECT_EQ(toggles, 0) << "nothing on the press";
    ASSERT_TRUE(portal.control(u"Release"_s, {GlobalShortcutsHotKeyRegistration::shortcutId()}));
    EXPECT_TRUE(processEventsUntil([&] { return toggles == 1; }));

    pressAndRelease();
    EXPECT_TRUE(processEventsUntil([&] { return toggles == 2; }));
    settle();
    // Settling after the second toggle checks that one release did not toggle twice.
    EXPECT_EQ(toggles, 2);
}

TEST_F(PortalShortcutMonitorTest, ARefusalOrASilentDesktopEndsInItsText)
{
    const struct
    {
        uint answer; // a Response code, or 3 for none at all
        std::optional<QString> text;
    } cases[] = {{1, limits.chordDeclined}, {2, limits.chordDeclined}, {3, limits.chordUnsupported}};
    ASSERT_TRUE(portal.start());
    monitor->start(DictationShortcut::rightCommand);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Answer sets how the portal replies to the next request.
        ASSERT_TRUE(portal.control(u"Answer"_s, {c.answer}));
        monitor->configure(DictationShortcut::controlOptionSpace);
        if (c.answer == 3) {
            settle();
            EXPECT_EQ(report, std::make_pair(false, limits.chordWaiting)) << "no answer yet";
            // Only advancing the manual clock by the approval deadline ends the wait.
            clock.advance(deadlines.approval);
        }
        EXPECT_TRUE(waitForReport(false, c.text));
        // Each failure text points the user to the command-line toggle.
        ASSERT_TRUE(c.text && c.text->contains(u"voxtrel --toggle"_s));
        // Going back to a tapped key before the next case makes the next configure claim the chord
        // afresh.
        monitor->configure(DictationShortcut::rightCommand);
    }
    // Asked again, the desktop allows it.
    ASSERT_TRUE(portal.control(u"Answer"_s, {0u}));
    // Answer 0 lets the desktop allow it, here for a different chord.
    monitor->configure(DictationShortcut::commandShiftSpace);
    EXPECT_TRUE(waitForReport(true, std::nullopt));
}

TEST_F(PortalShortcutMonitorTest, NoPortalAtStartSaysSoAndTheChordWorksOnceItComes)
{
    monitor->start(DictationShortcut::controlOptionSpace);
    // Without a portal the report is unsupported; once the portal starts, the registration claims
    // again without another configure.
    EXPECT_TRUE(waitForReport(false, limits.chordUnsupported));
    ASSERT_TRUE(portal.start());
    ASSERT_TRUE(waitForReport(true, std::nullopt));
    pressAndRelease();
    EXPECT_TRUE(processEventsUntil([&] { return toggles == 1; }));
}

TEST_F(PortalShortcutMonitorTest, TheKeysTheDesktopBoundAreReported)
{
    ASSERT_TRUE(portal.start());
    ASSERT_TRUE(portal.control(u"BindAs"_s, {u"Ctrl+Alt+D"_s}));
    monitor->start(DictationShortcut::controlOptionSpace);
    EXPECT_TRUE(processEventsUntil([&] { return reportedTrigger == u"Ctrl+Alt+D"_s; }));
    // The empty trigger is expected at once, without running the event loop.
    monitor->configure(DictationShortcut::rightCommand);
    EXPECT_EQ(reportedTrigger, QString()) << "a tapped key has no bound keys";
}

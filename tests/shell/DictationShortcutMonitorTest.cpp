/*
 * Drives DictationShortcutMonitor through fakes for hot-key registration, the global and local
 * input-event monitors, accessibility trust and a manual clock, and checks what it installs, when
 * triggered fires and what availability it reports. Chords go through the hot-key registration and
 * fire on release after a seen press. Modifier taps come from flagsChanged events on either event
 * monitor, and the global one is held only while trust is granted and the session allows taps. A
 * repeating check on the clock, which the tests reach at each two seconds, reads trust again and
 * reports again. stop(), destruction and resetPress must leave nothing installed and no press
 * pending.
 */
#include "shell/DictationShortcutMonitor.h"

#include "FakeAccessibilityTrust.h"
#include "FakeHotKeyRegistration.h"
#include "FakeInputEventMonitor.h"
#include "ManualClock.h"
#include "StatusTexts.h"
#include "TestSupport.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Type = platform::InputEventMonitor::Event::Type;
using Modifier = platform::HotKeyRegistration::Modifier;
using Modifiers = platform::HotKeyRegistration::Modifiers;

namespace {
// One availabilityReported emission, compared as a whole so tests can match exact sequences of
// reports.
struct Report
{
    bool available;
    std::optional<QString> error;
    friend bool operator==(const Report &, const Report &) = default;
};

// gtest finds this PrintTo by argument lookup, so a failed comparison shows availability and
// message in words.
void PrintTo(const Report &report, std::ostream *out)
{
    *out << (report.available ? "available" : "unavailable") << " / "
         << (report.error ? report.error->toStdString() : std::string("no message"));
}

// Flags of the right Command key alone (key bit plus family bit), and with Shift as well.
constexpr quint64 rightCommandDown = 0x100010;
constexpr quint64 rightCommandAndShift = 0x120012;

// The fakes are declared before monitor, so they exist when its initializer calls makeMonitor.
// Members are destroyed in reverse order, so the monitor goes before the fakes it removes itself
// from.
class ShortcutMonitorTest : public testing::Test
{
protected:
    FakeHotKeyRegistration hotKeys;
    FakeInputEventMonitor global;
    FakeInputEventMonitor local;
    FakeAccessibilityTrust accessibility;
    ManualClock clock;
    int actions = 0;
    QList<Report> reports;
    // Each test begins with a monitor that is built with default limits but not started.
    std::unique_ptr<DictationShortcutMonitor> monitor = makeMonitor();

    // Builds a monitor over the fixture's fakes and wires triggered to actions and
    // availabilityReported to reports. Tests that need a fresh state or other limits assign the
    // result to monitor.
    std::unique_ptr<DictationShortcutMonitor> makeMonitor(const ShortcutLimits &limits = {})
    {
        auto made = std::make_unique<DictationShortcutMonitor>(
            DictationShortcutMonitor::Services{hotKeys, global, local, accessibility, clock, limits});
        QObject::connect(made.get(), &DictationShortcutMonitor::triggered, [this] { ++actions; });
        QObject::connect(made.get(), &DictationShortcutMonitor::availabilityReported,
                         [this](bool available, const std::optional<QString> &error) {
                             reports.append({available, error});
                         });
        return made;
    }

    // The fallback carries its own message, so an expected report can never match just because
    // nothing was reported.
    Report lastReport() const { return reports.isEmpty() ? Report{false, u"none yet"_s} : reports.last(); }

    // A press and release of the chosen right Command key, through `monitor`.
    static void tap(FakeInputEventMonitor &events, double at, double held = 0.2)
    {
        // Press at `at`, release at `at + held` seconds. The tests show that 0.2 s and 1.0 s count
        // as a tap and 1.5 s does not.
        events.deliver(Type::flagsChanged, rightCommandDown, at);
        events.deliver(Type::flagsChanged, 0, at + held);
    }
};

// A working shortcut, tap or chord alike: available and without a message.
const Report freeChord{true, std::nullopt};
// A chord that could not be claimed: unavailable, with the shared refusal text.
const Report refused{false, DictationShortcutMonitor::unavailableMessage()};
// A tap without trust: unavailable but silent, because taps inside this program still work.
const Report tapWithoutPermission{false, std::nullopt};

TEST(ShortcutMonitorText, RefusalMessage)
{
    EXPECT_EQ(DictationShortcutMonitor::unavailableMessage(), StatusTexts::shortcutUnavailable);
}

// A fresh monitor installs nothing and reports nothing, and right Command is its initial choice.
TEST_F(ShortcutMonitorTest, NothingIsInstalledBeforeStart)
{
    EXPECT_EQ(local.monitorCount() + global.monitorCount() + hotKeys.handlerCount(), 0);
    EXPECT_EQ(hotKeys.registered(), std::nullopt);
    EXPECT_EQ(clock.repeatingCount(), 0);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(monitor->choice(), DictationShortcut::rightCommand);
}

// Fires only on a release that follows a seen press, so a held, repeating press counts once and a
// lone release never counts.
TEST_F(ShortcutMonitorTest, FreeChordsRegisterSpaceWithTheirModifiersAndFireOnceOnRelease)
{
    const struct
    {
        DictationShortcut chord;
        Modifiers modifiers;
    } chords[] = {
        {DictationShortcut::commandShiftSpace, Modifier::command | Modifier::shift},
        {DictationShortcut::controlOptionSpace, Modifier::control | Modifier::option},
    };
    for (const auto &c : chords) {
        SCOPED_TRACE(c.chord.rawValue().toStdString());
        // A fresh monitor for each chord keeps the previous case's press state out of this one.
        monitor = makeMonitor();
        actions = 0;
        monitor->start(c.chord);
        EXPECT_EQ(hotKeys.registered(), c.modifiers);
        EXPECT_EQ(lastReport(), freeChord);
        // A chord needs no watch on other programs' keys.
        EXPECT_EQ(global.monitorCount(), 0);

        hotKeys.press();
        hotKeys.press(); // held: the press repeats
        EXPECT_EQ(actions, 0);
        hotKeys.release();
        EXPECT_EQ(actions, 1);
        hotKeys.release(); // a release without a press seen does nothing
        EXPECT_EQ(actions, 1);
        hotKeys.press();
        hotKeys.release();
        EXPECT_EQ(actions, 2);
    }
}

// Both ways a chord can fail end in the same refused report, and no combination may stay claimed.
TEST_F(ShortcutMonitorTest, RefusedChordIsUnavailableWithTheMessageUntilTheNextChoice)
{
    const struct
    {
        const char *name;
        bool refuseRegistration;
        bool refuseHandler;
    } cases[] = {{"combination owned by another program", true, false}, {"no hot-key handler", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hotKeys.refuseRegistration = c.refuseRegistration;
        hotKeys.refuseHandler = c.refuseHandler;
        monitor = makeMonitor();
        monitor->start(DictationShortcut::commandShiftSpace);
        EXPECT_EQ(lastReport(), refused);
        EXPECT_EQ(hotKeys.registered(), std::nullopt) << "a key claimed without a handler is released";

        clock.advance(2s); // the message stays on the periodic check
        EXPECT_EQ(lastReport(), refused);

        // Trust is granted in the fake here, so switching to a tap clears the refusal and reports
        // full availability.
        monitor->configure(DictationShortcut::rightCommand);
        EXPECT_EQ(lastReport(), freeChord);
    }
}

// Trust is read only at start and on the periodic check, so the grant shows no effect until
// exactly 2000 ms have passed.
TEST_F(ShortcutMonitorTest, TapWithoutPermissionBecomesAvailableOnTheNextCheckAfterTheGrant)
{
    accessibility.trusted = false;
    monitor->start(DictationShortcut::rightCommand);
    EXPECT_EQ(reports, (QList<Report>{tapWithoutPermission}));
    EXPECT_EQ(global.monitorCount(), 0);
    // The local monitor serves taps inside this program whether or not trust is granted.
    EXPECT_EQ(local.monitorCount(), 1);

    accessibility.trusted = true;
    clock.advance(1999ms);
    EXPECT_EQ(reports.size(), 1);
    clock.advance(1ms);
    EXPECT_EQ(reports, (QList<Report>{tapWithoutPermission, freeChord}));
    EXPECT_EQ(global.monitorCount(), 1);

    clock.advance(4s); // every check reports, repeats included; the monitor is added once
    EXPECT_EQ(reports.size(), 4);
    EXPECT_EQ(lastReport(), freeChord);
    EXPECT_EQ(global.additions(), 1);
}

TEST_F(ShortcutMonitorTest, WithoutPermissionTapsInThisProgramStillWork)
{
    accessibility.trusted = false;
    monitor->start(DictationShortcut::rightCommand);
    tap(local, 5.0);
    EXPECT_EQ(actions, 1);
}

// The press seen on the global monitor is dropped when trust goes away, so its later release
// through the local monitor does not complete a tap.
TEST_F(ShortcutMonitorTest, WithdrawnPermissionRemovesTheGlobalMonitorAndForgetsThePress)
{
    monitor->start(DictationShortcut::rightCommand);
    global.deliver(Type::flagsChanged, rightCommandDown, 1.0);
    accessibility.trusted = false;
    clock.advance(2s);
    EXPECT_EQ(global.monitorCount(), 0);
    EXPECT_EQ(lastReport(), tapWithoutPermission);

    local.deliver(Type::flagsChanged, 0, 1.2);
    EXPECT_EQ(actions, 0);
}

// A failed addition of the global monitor is reported like missing trust, and the next check tries
// again. additions() counts both attempts.
TEST_F(ShortcutMonitorTest, UnavailableGlobalMonitorIsRetriedOnEveryCheck)
{
    global.unavailable = true;
    monitor->start(DictationShortcut::leftOption);
    EXPECT_EQ(lastReport(), tapWithoutPermission);
    global.unavailable = false;
    clock.advance(2s);
    EXPECT_EQ(global.additions(), 2);
    EXPECT_EQ(lastReport(), freeChord);
}

// A tap holds the global monitor and a chord holds the registration, never both at once, while the
// local monitor stays across switches. The four reports are one from start and one from each
// configure.
TEST_F(ShortcutMonitorTest, SwitchingBetweenTapAndChordSwapsGlobalMonitorAndHotKey)
{
    monitor->start(DictationShortcut::rightCommand);
    EXPECT_EQ(global.monitorCount(), 1);
    EXPECT_EQ(hotKeys.registered(), std::nullopt);

    monitor->configure(DictationShortcut::controlOptionSpace);
    EXPECT_EQ(global.monitorCount(), 0);
    EXPECT_EQ(hotKeys.registered(), Modifier::control | Modifier::option);
    tap(global, 1.0);
    tap(local, 2.0);
    EXPECT_EQ(actions, 0) << "a chord ignores modifier taps";

    monitor->configure(DictationShortcut::commandShiftSpace);
    EXPECT_EQ(hotKeys.registered(), Modifier::command | Modifier::shift);

    monitor->configure(DictationShortcut::rightCommand);
    EXPECT_EQ(global.monitorCount(), 1);
    EXPECT_EQ(hotKeys.registered(), std::nullopt);
    EXPECT_EQ(local.monitorCount(), 1);
    tap(global, 3.0);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(reports.size(), 4);
}

// Switching chords forgets a pending press, so the release after the switch does not fire.
TEST_F(ShortcutMonitorTest, AHotKeyHeldWhileSwitchingDoesNotFireAfterwards)
{
    monitor->start(DictationShortcut::commandShiftSpace);
    hotKeys.press();
    monitor->configure(DictationShortcut::controlOptionSpace);
    hotKeys.release();
    EXPECT_EQ(actions, 0);
}

TEST_F(ShortcutMonitorTest, TapFiresThroughEitherMonitorWithTheCatalogueFlags)
{
    monitor->start(DictationShortcut::rightCommand);
    tap(global, 10.0, 1.0);
    EXPECT_EQ(actions, 1) << "held exactly one second";
    tap(local, 20.0);
    EXPECT_EQ(actions, 2);
    tap(global, 30.0, 1.5);
    EXPECT_EQ(actions, 2) << "held too long";

    // Another modifier during the press spoils it; Caps Lock does not.
    global.deliver(Type::flagsChanged, rightCommandDown, 40.0);
    global.deliver(Type::flagsChanged, rightCommandAndShift, 40.1);
    global.deliver(Type::flagsChanged, rightCommandDown, 40.2);
    global.deliver(Type::flagsChanged, 0, 40.3);
    EXPECT_EQ(actions, 2);
    global.deliver(Type::flagsChanged, 0x10000 | rightCommandDown, 50.0);
    global.deliver(Type::flagsChanged, 0x10000, 50.1);
    EXPECT_EQ(actions, 3);
}

// A key press, a mouse button or a scroll between press and release cancels that press. Each
// iteration leaves no press pending, so the final clean tap fires.
TEST_F(ShortcutMonitorTest, OtherInputWhileHoldingTheKeySpoilsTheTap)
{
    monitor->start(DictationShortcut::rightCommand);
    for (Type other : {Type::keyDown, Type::leftMouseDown, Type::rightMouseDown, Type::otherMouseDown, Type::scrollWheel}) {
        SCOPED_TRACE(int(other));
        global.deliver(Type::flagsChanged, rightCommandDown, 1.0);
        global.deliver(other, rightCommandDown, 1.1);
        global.deliver(Type::flagsChanged, 0, 1.2);
        EXPECT_EQ(actions, 0);
    }
    tap(global, 2.0);
    EXPECT_EQ(actions, 1) << "the next clean tap works again";
}

// stop() during a held chord and during a held tap drops the pending press along with
// registrations, handlers, monitors and the repeating check.
TEST_F(ShortcutMonitorTest, StopRemovesEverythingAndLaterInputCallsNothing)
{
    monitor->start(DictationShortcut::commandShiftSpace);
    hotKeys.press();
    monitor->stop();
    hotKeys.release();

    monitor->start(DictationShortcut::rightCommand);
    global.deliver(Type::flagsChanged, rightCommandDown, 1.0);
    // Counted after the second start, so only what follows stop() is checked.
    const qsizetype reported = reports.size();
    monitor->stop();

    EXPECT_EQ(local.monitorCount() + global.monitorCount() + hotKeys.handlerCount(), 0);
    EXPECT_EQ(hotKeys.registered(), std::nullopt);
    EXPECT_EQ(clock.repeatingCount(), 0);
    global.deliver(Type::flagsChanged, 0, 1.1);
    tap(global, 2.0);
    tap(local, 3.0);
    clock.advance(10s);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(reports.size(), reported) << "stop() and a stopped monitor report nothing";
}

// Destroying the monitor removes what it installed, as stop() does, and the clock then has nothing
// left to fire.
TEST_F(ShortcutMonitorTest, DroppingTheMonitorRemovesWhatItInstalled)
{
    monitor->start(DictationShortcut::rightCommand);
    monitor->configure(DictationShortcut::commandShiftSpace);
    const qsizetype reported = reports.size();
    monitor.reset();
    EXPECT_EQ(local.monitorCount() + global.monitorCount() + hotKeys.handlerCount(), 0);
    EXPECT_EQ(hotKeys.registered(), std::nullopt);
    clock.advance(4s);
    EXPECT_EQ(reports.size(), reported);
}

// Built directly rather than through makeMonitor, so that the triggered handler can reach monitor
// and change it from inside its own emission.
TEST_F(ShortcutMonitorTest, TheActionMayStopOrReconfigureTheMonitor)
{
    monitor = std::make_unique<DictationShortcutMonitor>(
        DictationShortcutMonitor::Services{hotKeys, global, local, accessibility, clock});
    QObject::connect(monitor.get(), &DictationShortcutMonitor::triggered, [this] {
        ++actions;
        // The tap's trigger switches to a chord, and the chord's trigger stops the monitor. After
        // that the handler is gone and presses do nothing.
        if (monitor->choice().isModifierTap())
            monitor->configure(DictationShortcut::commandShiftSpace);
        else
            monitor->stop();
    });
    monitor->start(DictationShortcut::rightCommand);
    tap(global, 1.0);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(monitor->choice(), DictationShortcut::commandShiftSpace);
    hotKeys.press();
    hotKeys.release();
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(hotKeys.handlerCount(), 0);
    hotKeys.press();
    hotKeys.release();
    EXPECT_EQ(actions, 2);
}
}

// resetPress forgets a pending press for both kinds of shortcut, and the next full press and
// release fires again.
TEST_F(ShortcutMonitorTest, AResetPressIsNeverCompletedByItsRelease)
{
    // The machine sleeps between press and release, with a chord and with a tap.
    monitor->start(DictationShortcut::commandShiftSpace);
    hotKeys.press();
    monitor->resetPress();
    hotKeys.release();
    EXPECT_EQ(actions, 0);

    monitor->configure(DictationShortcut::rightCommand);
    global.deliver(Type::flagsChanged, rightCommandDown, 1.0);
    monitor->resetPress();
    global.deliver(Type::flagsChanged, 0, 1.2);
    EXPECT_EQ(actions, 0);

    tap(global, 2.0);
    EXPECT_EQ(actions, 1) << "the next press counts again";
}

// Under ShortcutLimits::wayland each choice is refused with the advice for its kind, without
// claiming anything or watching other programs, and the periodic check keeps that advice even with
// trust granted.
TEST_F(ShortcutMonitorTest, WhereTheSessionForbidsAKindOfShortcutEachChoiceOfItIsUnavailableWithItsAdvice)
{
    const ShortcutLimits limits = ShortcutLimits::wayland();
    monitor = makeMonitor(limits);
    // Everything else would let every shortcut work.
    accessibility.trusted = true;
    monitor->start(DictationShortcut::rightCommand);
    for (const DictationShortcut choice : DictationShortcut::allCases()) {
        monitor->configure(choice);
        const Report expected{false, choice.isModifierTap() ? limits.taps : limits.chords};
        EXPECT_EQ(lastReport(), expected) << choice.title().toStdString();
        EXPECT_EQ(global.monitorCount(), 0) << "nothing watches other programs' keys";
        EXPECT_TRUE(hotKeys.attempts().isEmpty()) << "no combination is claimed";
        clock.advance(2s);
        EXPECT_EQ(lastReport(), expected) << "the periodic check keeps the advice";
    }
    // A tap delivered through the global fake fires nothing, because no global monitor was
    // installed.
    tap(global, 10);
    EXPECT_EQ(actions, 0);
}

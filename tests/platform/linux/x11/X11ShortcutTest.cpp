// The shortcut monitor on a real X server: the X11 hot-key grab, the raw-event monitor and the
// application's own events, driven by keys and buttons injected with XTest.
#include "shell/DictationShortcutMonitor.h"

#include "ApplicationEventMonitor.h"
#include "FakeAccessibilityTrust.h"
#include "ManualClock.h"
#include "PrivateXServer.h"
#include "ScopedKeyboardLayout.h"
#include "SystemClock.h"
#include "TestSupport.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11DisplayTest.h"
#include "X11HotKeyRegistration.h"
#include "X11LocalEventMonitor.h"
#include "X11RawEventMonitor.h"
#include "X11TestClient.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <X11/keysym.h>

#include <cstdio>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::X11Connection;

namespace {
struct Report
{
    bool available;
    std::optional<QString> error;
    friend bool operator==(const Report &, const Report &) = default;
};

void PrintTo(const Report &report, std::ostream *out)
{
    *out << (report.available ? "available" : "unavailable") << " / "
         << (report.error ? report.error->toStdString() : std::string("no message"));
}

const Report available{true, std::nullopt};
const Report refused{false, DictationShortcutMonitor::unavailableMessage()};

// Lets the event loop run for a while, for what must not happen.
void settle(int ms = 250)
{
    processEventsUntil([] { return false; }, ms);
}

// The X11 adapters of the program and a monitor over them, as the desktop wires them.
struct X11Shortcut
{
    explicit X11Shortcut(X11Connection &connection, platform::AccessibilityTrust *trust = nullptr, Clock *clockOverride = nullptr)
        : hotKeys(connection), rawEvents(connection), localEvents(applicationEvents, rawEvents), x11Trust(connection),
          monitor({hotKeys, rawEvents, localEvents, trust ? *trust : x11Trust, clockOverride ? *clockOverride : clock})
    {
        QObject::connect(&monitor, &DictationShortcutMonitor::triggered, [this] { ++actions; });
        QObject::connect(&monitor, &DictationShortcutMonitor::availabilityReported,
                         [this](bool isAvailable, const std::optional<QString> &error) {
                             reports.append({isAvailable, error});
                         });
    }

    Report lastReport() const { return reports.isEmpty() ? Report{false, u"nothing reported"_s} : reports.last(); }
    bool fired(int count) { return processEventsUntil([&] { return actions >= count; }, 3000) && actions == count; }

    platform::X11HotKeyRegistration hotKeys;
    platform::X11RawEventMonitor rawEvents;
    platform::ApplicationEventMonitor applicationEvents;
    platform::X11LocalEventMonitor localEvents;
    platform::X11AccessibilityTrust x11Trust;
    SystemClock clock;
    int actions = 0;
    QList<Report> reports;
    DictationShortcutMonitor monitor;
};

class X11ShortcutTest : public X11DisplayTest
{
protected:
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        user = std::make_unique<X11TestClient>(display);
        ASSERT_TRUE(user->isConnected());
        // The display is shared: a key another test left held (seen under load: Escape, Num Lock)
        // would join every chord here and make the server refuse a new modifier map.
        if (const int held = user->releaseHeldKeys())
            std::fprintf(stderr, "released %d key(s) left held on the test display\n", held);
        shortcut = std::make_unique<X11Shortcut>(*connection);
    }

    // Holds the keys down in order and lets them go in reverse order.
    void chord(std::initializer_list<quint32> keys, std::chrono::milliseconds held = 0ms)
    {
        for (quint32 key : keys)
            user->press(key);
        settle(int(held.count()));
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            user->release(*key);
    }

    // The chord as a rival program would grab it, from the server's own modifier map.
    quint16 superShift() { return user->modifierMask(XK_Super_L) | user->modifierMask(XK_Shift_L); }

    std::unique_ptr<X11TestClient> user;
    std::unique_ptr<X11Shortcut> shortcut;
};

TEST_F(X11ShortcutTest, FreeChordFiresOnceOnReleaseWhateverTheLocksSay)
{
    const struct
    {
        DictationShortcut choice;
        std::initializer_list<quint32> keys;
    } chords[] = {
        {DictationShortcut::commandShiftSpace, {XK_Super_L, XK_Shift_L, XK_space}},
        {DictationShortcut::controlOptionSpace, {XK_Control_R, XK_Alt_L, XK_space}},
    };
    const struct
    {
        const char *name;
        std::optional<quint32> lockKey;
    } locks[] = {{"no lock", std::nullopt}, {"Caps Lock", XK_Caps_Lock}, {"Num Lock", XK_Num_Lock}};

    for (const auto &c : chords) {
        shortcut->monitor.start(c.choice);
        EXPECT_EQ(shortcut->lastReport(), available);
        for (const auto &lock : locks) {
            SCOPED_TRACE(c.choice.rawValue().toStdString() + " with " + lock.name);
            if (lock.lockKey)
                user->tap(*lock.lockKey); // on
            const int before = shortcut->actions;
            chord(c.keys);
            EXPECT_TRUE(shortcut->fired(before + 1));
            if (lock.lockKey)
                user->tap(*lock.lockKey); // off again
        }
        shortcut->monitor.stop();
    }
}

// The server repeats a held Space; the chord still fires once, when it is let go.
TEST_F(X11ShortcutTest, HeldChordFiresOnlyOnRelease)
{
    shortcut->monitor.start(DictationShortcut::commandShiftSpace);
    user->press(XK_Super_L);
    user->press(XK_Shift_L);
    user->press(XK_space);
    settle(1200); // well past the auto-repeat delay
    EXPECT_EQ(shortcut->actions, 0);
    user->release(XK_space);
    user->release(XK_Shift_L);
    user->release(XK_Super_L);
    EXPECT_TRUE(shortcut->fired(1));
    settle();
    EXPECT_EQ(shortcut->actions, 1);
}

TEST_F(X11ShortcutTest, ChordGrabbedByAnotherClientIsRefusedUntilATapIsChosen)
{
    const struct
    {
        const char *name;
        quint16 extra; // rivals may hold just one lock variant of it
    } rivals[] = {{"the plain chord", 0}, {"the chord with Caps Lock", XCB_MOD_MASK_LOCK}};
    for (const auto &rival : rivals) {
        SCOPED_TRACE(rival.name);
        X11TestClient other(display);
        ASSERT_TRUE(other.grabKey(XK_space, superShift() | rival.extra));

        shortcut->monitor.start(DictationShortcut::commandShiftSpace);
        EXPECT_EQ(shortcut->lastReport(), refused);
        // Nothing of the chord stays claimed by this program: the rival can take the rest of it.
        EXPECT_TRUE(other.grabKey(XK_space, superShift() | (rival.extra ^ XCB_MOD_MASK_LOCK)));
        chord({XK_Super_L, XK_Shift_L, XK_space});
        settle();
        EXPECT_EQ(shortcut->actions, 0);

        shortcut->monitor.configure(DictationShortcut::rightCommand);
        EXPECT_EQ(shortcut->lastReport(), available);
        shortcut->monitor.stop();
    }
}

TEST_F(X11ShortcutTest, RightSuperTapFiresButNotWhenHeldLongOrCombined)
{
    shortcut->monitor.start(DictationShortcut::rightCommand);
    EXPECT_EQ(shortcut->lastReport(), available);
    user->tap(XK_Super_R);
    EXPECT_TRUE(shortcut->fired(1));

    const struct
    {
        const char *name;
        std::function<void()> whileHeld;
    } spoilers[] = {
        {"held longer than a second", [] { settle(1200); }},
        {"a letter", [this] { user->tap(XK_a); }},
        {"a click", [this] { user->click(1); }},
        {"a right click", [this] { user->click(3); }},
        {"a scroll", [this] { user->click(4); }},
        {"another modifier", [this] { user->tap(XK_Shift_L); }},
    };
    for (const auto &spoiler : spoilers) {
        SCOPED_TRACE(spoiler.name);
        user->press(XK_Super_R);
        spoiler.whileHeld();
        user->release(XK_Super_R);
        settle();
        EXPECT_EQ(shortcut->actions, 1);
    }
    user->tap(XK_Super_R);
    EXPECT_TRUE(shortcut->fired(2)) << "a clean tap works again";
}

// The raw events and the program's own window both see this tap; it must count once.
TEST_F(X11ShortcutTest, TapTypedIntoThisProgramsWindowFiresExactlyOnce)
{
    QWidget window;
    window.setWindowTitle(u"Voxtrel shortcut test"_s);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return window.isActiveWindow(); })) << "the window manager gave no focus";

    int keysSeenByWindow = 0;
    struct Counter final : QObject
    {
        int &count;
        explicit Counter(int &c) : count(c) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched->isWindowType() && event->type() == QEvent::KeyRelease)
                ++count;
            return false;
        }
    } counter(keysSeenByWindow);
    qApp->installEventFilter(&counter);

    // With the raw monitor (trusted) and with the window's own events alone (not trusted).
    FakeAccessibilityTrust untrusted;
    untrusted.trusted = false;
    for (platform::AccessibilityTrust *trust : {static_cast<platform::AccessibilityTrust *>(nullptr),
                                                static_cast<platform::AccessibilityTrust *>(&untrusted)}) {
        SCOPED_TRACE(trust ? "own events only" : "raw events too");
        shortcut = std::make_unique<X11Shortcut>(*connection, trust);
        shortcut->monitor.start(DictationShortcut::rightCommand);
        const int seenBefore = keysSeenByWindow;
        user->tap(XK_Super_R);
        EXPECT_TRUE(shortcut->fired(1));
        ASSERT_TRUE(processEventsUntil([&] { return keysSeenByWindow > seenBefore; })) << "the window got no key";
        settle(400);
        EXPECT_EQ(shortcut->actions, 1);
    }
}

TEST_F(X11ShortcutTest, SwitchingBetweenTapAndChordSwapsTheRawMonitorAndTheGrab)
{
    X11TestClient other(display);
    shortcut->monitor.start(DictationShortcut::rightCommand);
    EXPECT_TRUE(shortcut->rawEvents.isWatching());

    shortcut->monitor.configure(DictationShortcut::commandShiftSpace);
    EXPECT_FALSE(shortcut->rawEvents.isWatching());
    EXPECT_FALSE(other.grabKey(XK_space, superShift())) << "the chord is this program's now";
    user->tap(XK_Super_R);
    chord({XK_Super_L, XK_Shift_L, XK_space});
    EXPECT_TRUE(shortcut->fired(1));

    shortcut->monitor.configure(DictationShortcut::rightCommand);
    EXPECT_TRUE(shortcut->rawEvents.isWatching());
    EXPECT_TRUE(other.grabKey(XK_space, superShift())) << "the chord was given back";
    user->tap(XK_Super_R);
    EXPECT_TRUE(shortcut->fired(2));
}

TEST_F(X11ShortcutTest, StoppedMonitorCallsNothing)
{
    for (DictationShortcut choice : {DictationShortcut::rightCommand, DictationShortcut::commandShiftSpace}) {
        SCOPED_TRACE(choice.rawValue().toStdString());
        shortcut->monitor.start(choice);
        shortcut->monitor.stop();
        EXPECT_FALSE(shortcut->rawEvents.isWatching());
        user->tap(XK_Super_R);
        chord({XK_Super_L, XK_Shift_L, XK_space});
        settle();
        EXPECT_EQ(shortcut->actions, 0);
        X11TestClient other(display);
        EXPECT_TRUE(other.grabKey(XK_space, superShift())) << "no grab is left behind";
    }
}

TEST_F(X11ShortcutTest, OtherKeyboardLayoutsStillFindSpaceAndTheModifiers)
{
    const struct
    {
        const char *name;
        QString layout;
        QString options;
        DictationShortcut tap;
        quint32 tapKey;
    } layouts[] = {
        // AltGr (ISO_Level3_Shift) is the right Option key.
        {"German", u"de"_s, {}, DictationShortcut::rightOption, XK_ISO_Level3_Shift},
        // Super and Alt trade places: the keys are found by name, not by number.
        {"US with Alt and Super swapped", u"us"_s, u"altwin:swap_alt_win"_s, DictationShortcut::leftCommand, XK_Super_L},
    };
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.name);
        QSignalSpy mapChanged(connection.get(), &X11Connection::keyboardMapChanged);
        ScopedKeyboardLayout layout(display, l.layout, l.options);
        ASSERT_TRUE(layout.isSet());
        ASSERT_TRUE(processEventsUntil([&] { return mapChanged.count() > 0; }));
        settle(); // setxkbmap may send more than one map

        shortcut = std::make_unique<X11Shortcut>(*connection);
        shortcut->monitor.start(DictationShortcut::commandShiftSpace);
        EXPECT_EQ(shortcut->lastReport(), available);
        chord({XK_Super_L, XK_Shift_L, XK_space});
        EXPECT_TRUE(shortcut->fired(1));

        shortcut->monitor.configure(l.tap);
        user->tap(l.tapKey);
        EXPECT_TRUE(shortcut->fired(2));
    }
}

// A held grab follows a new modifier map that gives Alt another modifier bit.
TEST_F(X11ShortcutTest, GrabFollowsAChangedModifierMap)
{
    ScopedKeyboardLayout layout(display, u"us"_s); // puts the modifier map back afterwards
    shortcut->monitor.start(DictationShortcut::controlOptionSpace);
    ASSERT_EQ(shortcut->lastReport(), available);
    const quint16 altBefore = user->modifierMask(XK_Alt_L);

    // Seen under load right after a new layout: Escape and Num Lock reported down, and the server
    // refusing every modifier map while they are.
    if (const int held = user->releaseHeldKeys())
        std::fprintf(stderr, "released %d key(s) held after the layout change\n", held);
    QSignalSpy mapChanged(connection.get(), &X11Connection::keyboardMapChanged);
    ASSERT_EQ(QProcess::execute(u"xmodmap"_s, {u"-display"_s, display, u"-e"_s, u"clear mod1"_s, u"-e"_s,
                                               u"add mod3 = Alt_L Alt_R Meta_L"_s}),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return mapChanged.count() > 0; }));
    settle();
    ASSERT_NE(user->modifierMask(XK_Alt_L), altBefore);
    chord({XK_Control_L, XK_Alt_L, XK_space});
    EXPECT_TRUE(shortcut->fired(1));
}

TEST(X11ShortcutLoss, ServerGoingAwayLeavesTheShortcutUnavailableWithoutHarm)
{
    PrivateXServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "Xvfb did not start";
    std::unique_ptr<X11Connection> connection = X11Connection::open(server.display());
    ASSERT_TRUE(connection);
    ManualClock clock;
    X11Shortcut shortcut(*connection, nullptr, &clock);
    shortcut.monitor.start(DictationShortcut::rightCommand);
    ASSERT_EQ(shortcut.lastReport(), available);

    QSignalSpy lost(connection.get(), &X11Connection::connectionLost);
    server.kill();
    ASSERT_TRUE(processEventsUntil([&] { return lost.count() == 1; }));
    clock.advance(2s);
    EXPECT_EQ(shortcut.lastReport(), (Report{false, std::nullopt}));
    shortcut.monitor.configure(DictationShortcut::commandShiftSpace);
    EXPECT_EQ(shortcut.lastReport(), refused);
    shortcut.monitor.stop();
}
}

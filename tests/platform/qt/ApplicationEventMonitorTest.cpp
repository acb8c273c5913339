/*
 * Tests the monitor that turns Qt input events reaching a window into the monitored kinds:
 * modifier changes, key presses, mouse-button presses and wheel scrolls. The fixture installs one
 * handler that records each event's type, modifier flags and timestamp. It feeds synthetic events
 * to a window with QCoreApplication::sendEvent, so every handler has run by the time a send
 * returns. The expected lists compare whole records, with Qt's millisecond timestamps reported in
 * seconds.
 */
#include "ApplicationEventMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using Event = platform::InputEventMonitor::Event;
using Type = Event::Type;

namespace {
struct Seen
{
    Type type;
    quint64 flags;
    double timestamp;
    // Defaulted equality lets whole lists of records be compared at once. PrintTo below makes
    // gtest print records readably when they differ.
    friend bool operator==(const Seen &, const Seen &) = default;
};

void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << "type " << int(seen.type) << " flags 0x" << std::hex << seen.flags << std::dec << " at " << seen.timestamp;
}

// keysyms and evdev key codes of the keys used here
constexpr quint32 superR = 0xffec, shiftL = 0xffe1, altGr = 0xfe03, letterA = 'a';
constexpr quint32 superRCode = 134, shiftLCode = 50, altGrCode = 108, letterACode = 38;

class ApplicationEventMonitorTest : public testing::Test
{
protected:
    platform::ApplicationEventMonitor monitor;
    QWindow window;
    QList<Seen> seen;
    // It is declared after seen and monitor, so it is created after them and destroyed before
    // them, and the handler never writes into a destroyed list.
    std::unique_ptr<platform::Installation> installation =
        monitor.addMonitor([this](const Event &event) { seen.append({event.type, event.modifierFlags, event.timestamp}); });

    static void send(QObject *receiver, QInputEvent &&event, quint64 timestampMs)
    {
        // Timestamps are given in milliseconds and the monitor reports seconds, so 1350 comes back
        // as 1.35.
        event.setTimestamp(timestampMs);
        QCoreApplication::sendEvent(receiver, &event);
    }
    void key(QEvent::Type type, Qt::Key qtKey, quint32 keycode, quint32 keysym, quint64 timestampMs, QObject *receiver = nullptr)
    {
        // Qt modifiers are always empty here, so the flags recorded come from the monitor tracking
        // modifier presses itself. The evdev code and the keysym are passed as the native scan
        // code and virtual key.
        send(receiver ? receiver : &window, QKeyEvent(type, qtKey, Qt::NoModifier, keycode, keysym, 0), timestampMs);
    }
    void click(Qt::MouseButton button, quint64 timestampMs)
    {
        send(&window, QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier),
             timestampMs);
    }
};

TEST_F(ApplicationEventMonitorTest, KeysButtonsAndWheelBecomeTheMonitoredKinds)
{
    ASSERT_NE(installation, nullptr);
    key(QEvent::KeyPress, Qt::Key_Super_R, superRCode, superR, 1000);
    key(QEvent::KeyPress, Qt::Key_Shift, shiftLCode, shiftL, 1100);
    key(QEvent::KeyPress, Qt::Key_A, letterACode, letterA, 1200);
    key(QEvent::KeyRelease, Qt::Key_A, letterACode, letterA, 1250); // key releases are not watched
    key(QEvent::KeyRelease, Qt::Key_Shift, shiftLCode, shiftL, 1300);
    key(QEvent::KeyPress, Qt::Key_AltGr, altGrCode, altGr, 1350);
    key(QEvent::KeyRelease, Qt::Key_AltGr, altGrCode, altGr, 1360);
    key(QEvent::KeyRelease, Qt::Key_Super_R, superRCode, superR, 1400);
    click(Qt::LeftButton, 2000);
    click(Qt::RightButton, 2100);
    click(Qt::MiddleButton, 2200);
    click(Qt::BackButton, 2300);
    send(&window,
         QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false),
         2400);

    // Pressing or releasing a modifier reports flagsChanged with the flags now held. Only the
    // press of an ordinary key reports keyDown, carrying the held Super and Shift flags. Middle
    // and back buttons both count as other buttons. By the time of the clicks every modifier is
    // released, so their flags are zero.
    const QList<Seen> expected{
        {Type::flagsChanged, 0x100010, 1.0},
        {Type::flagsChanged, 0x120012, 1.1},
        {Type::keyDown, 0x120012, 1.2},
        {Type::flagsChanged, 0x100010, 1.3},
        {Type::flagsChanged, 0x180050, 1.35}, // AltGr is the right Option key
        {Type::flagsChanged, 0x100010, 1.36},
        {Type::flagsChanged, 0, 1.4},
        {Type::leftMouseDown, 0, 2.0},
        {Type::rightMouseDown, 0, 2.1},
        {Type::otherMouseDown, 0, 2.2},
        {Type::otherMouseDown, 0, 2.3},
        {Type::scrollWheel, 0, 2.4},
    };
    EXPECT_EQ(seen, expected);
}

// A key event is passed from the window to the focused widget and on to its parents; the
// monitor reports it once, as it reached the window.
TEST_F(ApplicationEventMonitorTest, EventsPassedOnToWidgetsAreNotCountedAgain)
{
    QWidget parent;
    QWidget child(&parent);
    // These events are sent straight to widgets rather than to the window, so none of them is
    // recorded.
    key(QEvent::KeyPress, Qt::Key_A, letterACode, letterA, 10, &child);
    key(QEvent::KeyPress, Qt::Key_A, letterACode, letterA, 10, &parent);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ApplicationEventMonitorTest, ModifiersHeldWhenTheApplicationLosesTheFocusAreForgotten)
{
    key(QEvent::KeyPress, Qt::Key_Shift, shiftLCode, shiftL, 10);
    QEvent deactivated(QEvent::ApplicationStateChange);
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive); // offscreen: no window is active
    QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivated);
    key(QEvent::KeyPress, Qt::Key_Super_R, superRCode, superR, 20);
    // Deactivation dropped the held Shift, so the Super press reports the same flags as Super
    // alone in the first test, at 20 ms, that is 0.02 s.
    EXPECT_EQ(seen.last(), (Seen{Type::flagsChanged, 0x100010, 0.02}));
}

TEST_F(ApplicationEventMonitorTest, RemovedMonitorsHearNothingAndMayRemoveThemselves)
{
    int otherCalls = 0;
    std::unique_ptr<platform::Installation> other;
    other = monitor.addMonitor([&](const Event &) {
        ++otherCalls;
        other.reset(); // from inside its own handler
    });
    key(QEvent::KeyPress, Qt::Key_A, letterACode, letterA, 10);
    key(QEvent::KeyPress, Qt::Key_A, letterACode, letterA, 20);
    // The second key reaches only the fixture's handler, because the other handler removed itself
    // during the first key.
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(seen.size(), 2);

    // Dropping the Installation ends the fixture's monitor, so later keys are not recorded.
    installation.reset();
    key(QEvent::KeyPress, Qt::Key_A, letterACode, letterA, 30);
    EXPECT_EQ(seen.size(), 2);
}
}

/*
 * Tests the application delegate built over fakes: the dictation platform, a tray, alert dialogs,
 * hot-key registration, input-event monitors and window activation, plus a private D-Bus on which
 * the test plays logind. SetUp launches the delegate and waits until the start-up key lookup is
 * over. Each test then drives the model, a fake, or the real event loop, and checks the window,
 * the tray's renderings and menu, the registration attempts and the alerts. Quitting is checked by
 * running `QApplication::exec` under a one-second guard that exits with a code of the test's
 * choosing, so a returned 0 shows that the delegate itself ended the loop.
 */
#include "shell/AppDelegate.h"
#include "shell/DictationShortcutMonitor.h"
#include "shell/MainWindow.h"
#include "session/PreferenceStore.h"

#include "LogindSleepNotification.h"

#include "FakeAlertDialog.h"
#include "FakeHotKeyRegistration.h"
#include "FakeInputEventMonitor.h"
#include "FakeProgramInstances.h"
#include "FakeTrayIcon.h"
#include "FakeWindowActivation.h"
#include "PrivateBus.h"
#include "TestDictationPlatform.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDBusMessage>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Phase = DictationModel::Phase;

namespace {
// The right Command key (Super_R here) down, then up, in the shortcut catalogue's flag layout.
constexpr quint64 rightCommandDown = 0x100000 | 0x10;

// Member order matters. The folder comes before settings, and settings before the preference
// store. The bus comes before the sleep watcher that connects to it. The delegate is declared
// last, so it is destroyed first, before the fakes it refers to.
class AppDelegateTest : public ::testing::Test
{
protected:
    // Its clock is handed to both the dictation platform and the shell platform, so a single
    // `advance` drives the timers of both.
    TestDictationPlatform fakes;
    QTemporaryDir folder;
    // Lives in the fixture's own temporary folder, so each test starts without stored preferences.
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    PreferenceStore preferences{settings};

    FakeProgramInstances instances;
    FakeAlertDialog alerts;
    FakeWindowActivation windows;
    FakeTrayIcon tray;
    FakeHotKeyRegistration hotKeys;
    // The tests deliver key events only through this monitor.
    FakeInputEventMonitor globalEvents;
    FakeInputEventMonitor localEvents;
    // The system bus, with logind played by the test.
    PrivateBus systemBus;
    // Connects under the name "voxtrel". It depends on `systemBus` having been built first.
    platform::LogindSleepNotification sleep{systemBus.connect(u"voxtrel"_s)};

    // Built in SetUp so it can be created only after the bus check passes. Being the last member,
    // it is torn down before everything it refers to.
    std::unique_ptr<AppDelegate> delegate;

    void SetUp() override
    {
        // An empty address means the bus daemon never came up. The test stops before building
        // anything that would connect to it.
        ASSERT_FALSE(systemBus.address().isEmpty()) << "dbus-daemon did not start";
        // At 16000 samples per second in one channel, each 1600-sample buffer that `speak` pushes
        // is 0.1 s of audio.
        fakes.audioInputs.control->format = {16000, 1, platform::AudioFormat::SampleType::float32};
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        // Points the speech service at the loopback address, so no test connects beyond the
        // machine.
        configuration.apiHost = u"127.0.0.1:9"_s;
        delegate = std::make_unique<AppDelegate>(
            fakes.platform(),
            ShellPlatform{.instances = instances,
                          .alerts = alerts,
                          .hotKeys = hotKeys,
                          .globalEvents = globalEvents,
                          .localEvents = localEvents,
                          .accessibility = fakes.accessibility,
                          .clock = fakes.clock,
                          .tray = tray,
                          .windows = windows,
                          .sleep = sleep},
            preferences, configuration, QColor(0x20, 0x40, 0x60));
        // Shows the window, renders the tray and starts the shortcut monitor. The first test
        // checks each of these.
        delegate->launch();
        // The saved key is looked for at start; nothing is stored.
        ASSERT_TRUE(processEventsUntil([&] { return !model().isLoadingCredentials(); }));
    }

    DictationModel &model() { return delegate->model(); }
    MainWindow &window() { return delegate->window(); }
    // Separators appear as empty strings, so the expected lists mark them with `{}`. When no menu
    // has been set, the list is empty.
    QStringList trayMenuTexts() const
    {
        QStringList texts;
        if (tray.menu) {
            for (const QAction *action : tray.menu->actions())
                texts.append(action->isSeparator() ? QString() : action->text());
        }
        return texts;
    }

    // The key set for the session means the toggle never waits for a stored key. The drain lets
    // the posted start-up work settle before the phase is checked.
    void startRecording()
    {
        ASSERT_TRUE(model().useKeyForSession(u"xai-test-key"_s));
        model().toggle();
        drainPostedEvents();
        ASSERT_EQ(model().phase(), Phase::recording) << model().status().toStdString();
    }

    // The microphone hears `seconds` of a tone, in buffers of 0.1 s.
    void speak(double seconds)
    {
        // `int(seconds * 10)` truncates. For example, 0.5 gives 5 buffers and 1.5 gives 15, each
        // one 0.1 s long.
        for (int buffer = 0; buffer < int(seconds * 10); ++buffer)
            fakes.audioInputs.control->push(std::vector<float>(1600, 0.1f));
        drainPostedEvents();
    }

    void logindAnnouncesSleep()
    {
        // A second connection owns the well-known logind name, as the real sender of the signal
        // would.
        QDBusConnection logind = systemBus.connect(u"logind"_s);
        ASSERT_TRUE(logind.registerService(u"org.freedesktop.login1"_s));
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s,
                                                         u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        // The argument `true` announces that the machine is about to sleep.
        signal << true;
        ASSERT_TRUE(logind.send(signal));
    }

    // Runs the event loop until something ends it; `exitCode` ends it after a while otherwise.
    int runEventLoop(int exitCode)
    {
        // Lives on the stack until `exec` returns. If nothing else quits within 1000 ms, it ends
        // the loop with `exitCode`. A test that expects that same code is asserting that nothing
        // quit.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [exitCode] { QCoreApplication::exit(exitCode); });
        guard.start(1000);
        return QApplication::exec();
    }
};
}

TEST_F(AppDelegateTest, LaunchBringsUpTheWindowAndTheTrayAtRest)
{
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), u"Voxtrel"_s);
    EXPECT_EQ(window().size(), QSize(780, 720));
    EXPECT_EQ(window().minimumSize(), QSize(700, 680));
    ASSERT_FALSE(windows.requests.isEmpty());
    EXPECT_EQ(windows.requests.constLast().window, window().windowHandle()) << "brought to the front";
    // Closing the last window does not end the program; the closing test relies on this.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    // The rendering count here is the baseline that the next test's counts build on.
    ASSERT_EQ(tray.renderings.size(), 1) << "the indicator is rendered at once";
    EXPECT_EQ(tray.renderings[0].toolTip, u"Voxtrel · Ready"_s);
    EXPECT_EQ(trayMenuTexts(), (QStringList{u"Voxtrel · Ready"_s, {}, u"Open Voxtrel"_s,
                                            u"Start / stop recording   Right Super"_s, u"Copy last transcript"_s, {},
                                            u"Quit Voxtrel"_s}));
    EXPECT_EQ(hotKeys.handlerCount(), 1) << "the shortcut monitor runs";
}

TEST_F(AppDelegateTest, EachIndicatorChangeIsRenderedOnce)
{
    model().setIndicator(DictationIndicator::recording);
    model().setIndicator(DictationIndicator::recording);
    ASSERT_EQ(tray.renderings.size(), 2);
    EXPECT_EQ(tray.renderings[1].toolTip, u"Voxtrel · Listening\nPress your shortcut to stop"_s);
    EXPECT_EQ(tray.menu->actions().value(0)->text(), u"Voxtrel · Listening"_s);

    model().setIndicator(DictationIndicator::hidden);
    model().setIndicator(DictationIndicator::preview);
    EXPECT_EQ(tray.renderings.size(), 4);
    EXPECT_EQ(tray.menu->actions().value(0)->text(), u"Voxtrel · Tray status · preview"_s);
}

TEST_F(AppDelegateTest, AnotherShortcutReconfiguresTheMonitorOnceAndRetitlesTheItem)
{
    // Counted after launch, because launching has already made at least one attempt.
    const qsizetype attempts = hotKeys.attempts().size();
    model().setShortcutChoice(DictationShortcut::commandShiftSpace);
    ASSERT_EQ(hotKeys.attempts().size(), attempts + 1);
    EXPECT_EQ(hotKeys.attempts().constLast(), platform::HotKeyRegistration::Modifiers(
                                                  platform::HotKeyRegistration::Modifier::command |
                                                  platform::HotKeyRegistration::Modifier::shift));
    EXPECT_EQ(trayMenuTexts().value(3),
              u"Start / stop recording   "_s + DictationShortcut(DictationShortcut::commandShiftSpace).title());

    model().setShortcutChoice(DictationShortcut::commandShiftSpace);
    EXPECT_EQ(hotKeys.attempts().size(), attempts + 1) << "the same choice again changes nothing";
}

// A desktop that binds the chord itself (Wayland's portal) may answer later, refuse, or bind
// other keys, which the tray item then shows.
TEST_F(AppDelegateTest, TheDesktopsLaterAnswerAboutTheChordReachesTheModelAndTheTray)
{
    using Claim = platform::HotKeyRegistration::Claim;
    const QString title = DictationShortcut(DictationShortcut::commandShiftSpace).title();
    // The desktop has not yet said whether it binds the chord, so the shortcut counts as
    // unavailable.
    hotKeys.answerClaim({.claim = Claim::waiting, .boundTrigger = {}});
    model().setShortcutChoice(DictationShortcut::commandShiftSpace);
    EXPECT_FALSE(model().shortcutAvailable());

    // With the chord held, the trigger the desktop reports replaces the choice's title in the tray
    // item. That item is at index 3, after the header, a separator and Open.
    hotKeys.answerClaim({.claim = Claim::held, .boundTrigger = u"Ctrl+Alt+D"_s});
    EXPECT_TRUE(model().shortcutAvailable());
    EXPECT_EQ(model().shortcutError(), std::nullopt);
    EXPECT_EQ(model().shortcutBinding(), u"Ctrl+Alt+D"_s);
    EXPECT_EQ(trayMenuTexts().value(3), u"Start / stop recording   Ctrl+Alt+D"_s);

    // A refusal clears the reported binding and sets the error, and the item falls back to the
    // chosen shortcut's own title.
    hotKeys.answerClaim({.claim = Claim::declined, .boundTrigger = {}});
    EXPECT_FALSE(model().shortcutAvailable());
    EXPECT_EQ(model().shortcutError(), DictationShortcutMonitor::unavailableMessage());
    EXPECT_EQ(model().shortcutBinding(), QString());
    EXPECT_EQ(trayMenuTexts().value(3), u"Start / stop recording   "_s + title);
}

TEST_F(AppDelegateTest, TheMonitorsRepeatedReportsChangeTheModelOnlyWhenTheyDiffer)
{
    fakes.accessibility.trusted = false;
    QSignalSpy availableChanges(&model(), &DictationModel::shortcutAvailableChanged);
    QSignalSpy errorChanges(&model(), &DictationModel::shortcutErrorChanged);
    // The first report after 2 s flips availability. Going by the expectation's note, the 6 s that
    // follow bring three more identical reports (one every 2 s), and none of them emits a signal.
    fakes.clock.advance(2s);
    EXPECT_FALSE(model().shortcutAvailable());
    EXPECT_EQ(availableChanges.size(), 1);
    fakes.clock.advance(6s);
    EXPECT_EQ(availableChanges.size(), 1) << "three more identical reports";

    // Registration of the new choice fails, so the error is set once and the later identical
    // reports leave it alone.
    hotKeys.refuseRegistration = true;
    model().setShortcutChoice(DictationShortcut::controlOptionSpace);
    EXPECT_EQ(model().shortcutError(), std::optional<QString>(DictationShortcutMonitor::unavailableMessage()));
    fakes.clock.advance(6s);
    EXPECT_EQ(errorChanges.size(), 1);
}

TEST_F(AppDelegateTest, SleepCancelsARecordingAndForgetsAModifierPressBegunBeforeIt)
{
    startRecording();
    speak(0.5);
    // The right Command key goes down just before the machine sleeps …
    globalEvents.deliver(platform::InputEventMonitor::Event::Type::flagsChanged, rightCommandDown, 10.0);
    logindAnnouncesSleep();
    // The signal crosses the bus asynchronously, so the event loop is run until it has arrived.
    ASSERT_TRUE(processEventsUntil([&] { return model().phase() != Phase::recording; }));
    EXPECT_FALSE(model().busy());
    EXPECT_EQ(model().indicator(), DictationIndicator::cancelled);
    EXPECT_TRUE(model().hasBackup()) << "the audio so far is kept";

    // … and comes up after waking: no tap, so no new recording.
    globalEvents.deliver(platform::InputEventMonitor::Event::Type::flagsChanged, 0, 10.1);
    drainPostedEvents();
    EXPECT_EQ(model().phase(), Phase::idle);
}

TEST_F(AppDelegateTest, AModifierTapStartsARecordingWhenNoSleepCameBetween)
{
    ASSERT_TRUE(model().useKeyForSession(u"xai-test-key"_s));
    globalEvents.deliver(platform::InputEventMonitor::Event::Type::flagsChanged, rightCommandDown, 10.0);
    globalEvents.deliver(platform::InputEventMonitor::Event::Type::flagsChanged, 0, 10.1);
    drainPostedEvents();
    EXPECT_TRUE(model().busy()) << "the same press and release make a tap";
}

TEST_F(AppDelegateTest, SleepWithNothingRunningChangesNothing)
{
    logindAnnouncesSleep();
    // The condition is never true, so this runs the full 300 ms just to let the signal arrive. The
    // result is ignored on purpose.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(model().phase(), Phase::idle);
    EXPECT_EQ(model().indicator(), DictationIndicator::hidden);
}

TEST_F(AppDelegateTest, QuittingWithNothingToLoseEndsWithoutAskingAndStopsTheMonitor)
{
    // A zero-delay shot fires only once `exec` is running, so the quit happens inside the loop.
    QTimer::singleShot(0, &delegate->actions().quit(), &QAction::trigger);
    EXPECT_EQ(runEventLoop(99), 0);
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(hotKeys.handlerCount(), 0) << "the monitor is stopped when the program ends";
}

TEST_F(AppDelegateTest, QuittingDuringARecordingAsksAndKeepOpenKeepsEverything)
{
    startRecording();
    // Answer 0 is the first button, "Keep open".
    alerts.answer = 0;
    QTimer::singleShot(0, &delegate->actions().quit(), &QAction::trigger);
    EXPECT_EQ(runEventLoop(99), 99) << "the program keeps running";
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].message, u"Quit Voxtrel?"_s);
    EXPECT_EQ(alerts.shown[0].informativeText,
              u"Your current recording is stored in memory and will be discarded when you quit. You can save it as a "
              u"WAV file first."_s);
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{u"Keep open"_s, u"Quit"_s}));
    EXPECT_EQ(model().phase(), Phase::recording);
}

TEST_F(AppDelegateTest, QuitChosenInTheAlertCancelsTheSessionAndQuits)
{
    startRecording();
    // Answer 1 is the second button, "Quit".
    alerts.answer = 1;
    QTimer::singleShot(0, &delegate->actions().quit(), &QAction::trigger);
    EXPECT_EQ(runEventLoop(99), 0);
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_FALSE(model().busy());
}

TEST_F(AppDelegateTest, AKeptRecordingAloneAlsoAsksBeforeQuitting)
{
    startRecording();
    speak(0.5);
    model().cancel();
    ASSERT_TRUE(model().hasBackup());
    alerts.answer = 0;
    // Calls the termination check directly, without the event loop. The kept backup alone is
    // enough to make it ask.
    EXPECT_FALSE(delegate->shouldTerminate());
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(model().hasBackup()) << "Keep open keeps the recording";
}

TEST_F(AppDelegateTest, ClosingTheWindowHidesItAndTheProgramRunsOn)
{
    window().move(130, 90);
    const QPoint placed = window().pos();
    // Closing is posted so it happens inside the running loop. The 99 that comes back shows the
    // program did not quit.
    QTimer::singleShot(0, &window(), &QWidget::close);
    EXPECT_EQ(runEventLoop(99), 99);
    EXPECT_FALSE(window().isVisible());
    drainPostedEvents();
    EXPECT_FALSE(window().testAttribute(Qt::WA_WState_Created)) << "the hidden window keeps its native window and image";

    ASSERT_NE(tray.primary, nullptr);
    tray.primary->trigger(); // a click on the tray item
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().testAttribute(Qt::WA_WState_Created));
    // The position taken before closing is restored when the window is shown again.
    EXPECT_EQ(window().pos(), placed) << "the window comes back where it was";

    QTimer::singleShot(0, &window(), &QWidget::close);
    EXPECT_EQ(runEventLoop(99), 99);
    // The tray click and the Open action both bring the window back.
    delegate->actions().open().trigger();
    EXPECT_TRUE(window().isVisible());
}

TEST_F(AppDelegateTest, TheWindowsCommandsAnswerTheirKeys)
{
    window().activateWindow();
    // Key clicks reach the window's shortcuts only when it is active, so each step first waits for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(model().showSettings()) << "Settings… is Ctrl+,";
    EXPECT_TRUE(window().isVisible());
    QWidget *sheet = QApplication::activeModalWidget();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Lets the sheet finish closing before the model is checked.
    drainPostedEvents();
    EXPECT_FALSE(model().showSettings()) << "Escape closes the settings sheet";
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    QTest::keyClick(&window(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(window().isVisible()) << "Hide Voxtrel is Ctrl+H";

    // Ctrl+H hid the window, so it has to be shown and activated again before the next key.
    delegate->showWindow();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    // The click is posted into the loop, so the quit it triggers ends `exec` with 0 rather than
    // the guard's 99.
    QTimer::singleShot(0, &window(), [this] { QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(runEventLoop(99), 0) << "Quit Voxtrel is Ctrl+Q";
}

TEST_F(AppDelegateTest, QuitAnswersItsKeyWhileTheSettingsSheetIsInFront)
{
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_Comma, Qt::ControlModifier);
    QWidget *sheet = QApplication::activeModalWidget();
    ASSERT_NE(sheet, nullptr);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Sent to the modal sheet itself, to show that its being in front does not swallow Ctrl+Q.
    QTimer::singleShot(0, sheet, [sheet] { QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(runEventLoop(99), 0) << "Quit Voxtrel is Ctrl+Q, also in the sheet";
}

TEST_F(AppDelegateTest, TheShortcutWithoutAKeyBringsTheWindowUp)
{
    // With this choice the chord arrives through the hot-key fake rather than the event monitors.
    // No key is set, so pressing it cannot start a recording.
    model().setShortcutChoice(DictationShortcut::commandShiftSpace);
    window().hide();
    const qsizetype activations = windows.requests.size();
    hotKeys.press();
    hotKeys.release();
    drainPostedEvents();
    EXPECT_FALSE(model().busy());
    EXPECT_TRUE(window().isVisible()) << "the window shows why nothing started";
    // Exactly one new activation request, which brings the window forward.
    EXPECT_EQ(windows.requests.size(), activations + 1);
}

TEST_F(AppDelegateTest, TheLevelMeterPausesWhileTheWindowCannotBeSeen)
{
    startRecording();
    QSignalSpy clockTicks(&model(), &DictationModel::elapsedChanged);
    window().hide();
    speak(1.5);
    // 0.5 s of fake time passes while the window is hidden.
    fakes.clock.advance(500ms);
    EXPECT_TRUE(clockTicks.isEmpty()) << "the clock stands while the window is hidden";

    window().show();
    fakes.clock.advance(100ms);
    EXPECT_FALSE(clockTicks.isEmpty());
    // Reads 00:01 although the fake clock has moved only 0.6 s since the start. That matches the
    // 1.5 s of audio pushed, shown in whole seconds.
    EXPECT_EQ(model().clock(), u"00:01"_s);
}

TEST_F(AppDelegateTest, TheAboutActionShowsTheAboutPanel)
{
    delegate->actions().about().trigger();
    ASSERT_EQ(alerts.abouts.size(), 1);
    // The panel gets the name, the application version and a tagline, and no ordinary alert is
    // shown alongside it.
    EXPECT_EQ(alerts.abouts[0],
              (QStringList{u"Voxtrel"_s, QCoreApplication::applicationVersion(), u"Dictation into any text field."_s}));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

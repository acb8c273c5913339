#include "shell/DesktopPlatform.h"
#include "shell/Startup.h"

#include "AudioSignals.h"
#include "PasteTargetProcess.h"
#include "PrivateBus.h"
#include "PrivateKeyring.h"
#include "PrivateSoundServer.h"
#include "RelayServicePeer.h"
#include "SecretServiceStore.h"
#include "SpeechServicePeer.h"
#include "StandInStatusNotifierWatcher.h"
#include "StatusNotifierPanel.h"
#include "TestSupport.h"
#include "X11TestClient.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

// The whole program through its own start-up entry, on the real desktop services of a run of its
// own: the test display with its window manager, a PulseAudio daemon whose microphone hears what
// its speakers play, a GNOME Keyring holding the saved secret, and a stand-in panel reading the
// tray over the session bus. Only the two remote services are local peers. The test plays the
// user: it taps the real shortcut (on the subscription route: runs `voxtrel --toggle`, as the
// desktop's own key binding would) while another program has the focus, speaks through the
// speakers, and works the main window, its dialogs and the tray menu.

using namespace Qt::StringLiterals;

namespace {

enum class Route { ownKey, subscription };

std::string routeName(const ::testing::TestParamInfo<Route> &info)
{
    return info.param == Route::ownKey ? "ownKey" : "subscription";
}

constexpr quint32 rightSuper = 0xffec;  // XK_Super_R
constexpr quint32 leftControl = 0xffe3; // XK_Control_L
constexpr quint32 letterV = 0x0076;     // XK_v
const QString apiKey = u"xai-end-to-end-4b1d"_s;
const QString spokenText = u"Voxtrel turns speech into text. Testing one, two, three."_s;
const QString finalText = u"Voxtrel turns speech into text."_s;
const QString retriedText = u"Transcribed again."_s;

// The widgets of the program's windows, found as a user finds them: by name and by text.
template<typename T>
T *findWidget(const QString &objectName)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *found = window->findChild<T *>(objectName))
            return found;
    }
    return nullptr;
}

template<typename T>
T *visibleWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *found = qobject_cast<T *>(window); found && found->isVisible())
            return found;
    }
    return nullptr;
}

QString labelText(const QString &objectName)
{
    const auto *label = findWidget<QLabel>(objectName);
    return label ? label->text() : QString();
}

QAction *actionNamed(QMenu &menu, const QString &text)
{
    const auto actions = menu.actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The tray's menu, whose first entry is the line that tells what dictation is doing.
QMenu *trayMenu()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *menu = qobject_cast<QMenu *>(window);
        if (menu && !menu->actions().isEmpty() && menu->actions().constFirst()->text().startsWith(u"Voxtrel · "_s))
            return menu;
    }
    return nullptr;
}

// Runs `answer` on the first visible window of type T that `accepts`, from inside whatever
// modal loop shows it; stops once it has answered.
template<typename T>
class WindowAnswer
{
public:
    WindowAnswer(std::function<bool(T &)> accepts, std::function<void(T &)> answer)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this, accepts, answer] {
            T *window = visibleWindow<T>();
            if (!window || !accepts(*window))
                return;
            m_timer.stop();
            m_answered = true;
            answer(*window);
        });
        m_timer.start();
    }
    bool answered() const { return m_answered; }

private:
    QTimer m_timer;
    bool m_answered = false;
};

std::vector<double> samplesOf(const QString &rawPcmPath)
{
    QFile file(rawPcmPath);
    return file.open(QIODevice::ReadOnly) ? AudioSignals::pcmSamples(file.readAll()) : std::vector<double>{};
}

bool runCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The processes this one has started and not yet reaped.
QStringList childProcesses()
{
    QStringList children;
    const QString parent = QString::number(::getpid());
    const auto entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLocal8Bit(stat.readAll());
        // "pid (name) state ppid …": the name may hold spaces, so read after its closing bracket.
        const QStringList after = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (after.value(1) == parent)
            children.append(line.section(u' ', 0, 1));
    }
    return children;
}

// The throw-away folders of every run; they must all be gone once the runs have ended.
QStringList &runFolders()
{
    static QStringList folders;
    return folders;
}

class NothingLeftBehind final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        for (const QString &folder : std::as_const(runFolders()))
            EXPECT_FALSE(QFileInfo::exists(folder)) << "left behind: " << folder.toStdString();
    }
};

class EndToEndDictation : public ::testing::TestWithParam<Route>
{
protected:
    void SetUp() override
    {
        m_display = qEnvironmentVariable("VOXTREL_TEST_DISPLAY");
        if (m_display.isEmpty())
            GTEST_SKIP() << "needs the test display of scripts/test.sh (VOXTREL_TEST_DISPLAY)";
        ASSERT_TRUE(m_home.isValid());
        ASSERT_FALSE(m_bus.address().isEmpty()) << "dbus-daemon did not start";
        runFolders() << m_home.path() << m_bus.folder();
        useOwnSession();
        writeSettings();
        makeSpeech();
    }

    // Everything the program reads from its environment points into this run's own folders
    // and bus, before the application object exists.
    void useOwnSession()
    {
        const QDir home(m_home.path());
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(u".local/share"_s).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.filePath(u".cache"_s).toLocal8Bit());
        home.mkpath(u"run"_s);
        QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", home.filePath(u"run"_s).toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toLocal8Bit());
        chooseTestDisplay();
        // The generic desktop: the tray through the StatusNotifierItem of the stand-in panel.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "WAYLAND_DISPLAY"})
            qunsetenv(name);
    }

    void writeSettings()
    {
        QSettings settings(QDir(m_home.path()).filePath(u".config/Voxtrel/Voxtrel.conf"_s), QSettings::IniFormat);
        settings.setValue(u"autoPaste"_s, true);
        settings.setValue(u"useSubscription"_s, GetParam() == Route::subscription);
    }

    // The utterance, and the same as 16 kHz mono samples to compare what the service hears with.
    void makeSpeech()
    {
        const QDir home(m_home.path());
        m_speechWav = home.filePath(u"speech.wav"_s);
        m_speechPcm = home.filePath(u"speech-16k.raw"_s);
        ASSERT_TRUE(runCommand(u"espeak-ng"_s, {u"-w"_s, m_speechWav, spokenText}));
        ASSERT_TRUE(runCommand(u"sox"_s, {u"-q"_s, m_speechWav, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s,
                                          u"-e"_s, u"signed-integer"_s, u"-L"_s, u"-t"_s, u"raw"_s, m_speechPcm}));
    }

    // Once the application object exists and before the program builds anything: the desktop's
    // services, the remote peers and the saved secret.
    void startServices(ServiceConfiguration &configuration)
    {
        m_keyring = std::make_unique<PrivateKeyring>(m_bus.address());
        m_sound = std::make_unique<PrivateSoundServer>(
            SoundServer::pulseAudio,
            QStringList{u"load-module module-null-sink sink_name=speaker rate=44100 channels=1"_s,
                        u"load-module module-remap-source master=speaker.monitor source_name=microphone"_s,
                        u"set-default-source microphone"_s});
        qputenv("PULSE_SERVER", m_sound->address());
        runFolders() << m_keyring->folder() << m_sound->folder();
        // Before the tray icon: Qt looks for a panel once, as it makes the icon.
        m_watcher = std::make_unique<StandInStatusNotifierWatcher>(m_bus.address());

        configuration.tls = SpeechServicePeer::clientTls();
        platform::SecretServiceStore secrets;
        if (GetParam() == Route::ownKey) {
            SpeechServicePeer::Options options;
            options.authorization = "Bearer " + apiKey.toUtf8();
            m_speechPeer = std::make_unique<SpeechServicePeer>(options);
            configuration.apiHost = m_speechPeer->apiHost();
            configuration.serviceURL.clear();
            m_secretWritten = secrets.write(configuration.appId + u".xai"_s, u"personal-api-key"_s,
                                            u"Voxtrel xAI API key"_s, apiKey.toUtf8());
        } else {
            m_relay = std::make_unique<RelayServicePeer>();
            configuration.serviceURL = m_relay->baseURL();
            configuration.apiHost = u"127.0.0.1:9"_s; // the own-key route must not be taken
            m_secretWritten = secrets.write(configuration.appId + u".subscription"_s, m_relay->baseURL(),
                                            u"Voxtrel subscription"_s, RelayServicePeer::token().toUtf8());
        }
        SpeechServicePeer::Script script;
        script.finalText = finalText;
        script.holdDone = true; // so that the test sees the tray while the service finishes
        speech().setScript(script);
    }

    bool servicesReady() const
    {
        return m_keyring->isReady() && m_sound->isReady() && m_watcher->isRunning() &&
               m_secretWritten == platform::SecretStore::success;
    }

    // What goes before the program's own exit: the program is gone from the desktop, and so is
    // every service of the run.
    void stopServices()
    {
        m_panel.reset();
        m_target.reset();
        m_relay.reset();
        m_speechPeer.reset();
        m_watcher.reset();
        m_sound.reset();
        m_keyring.reset();
    }

    SpeechServicePeer &speech() { return m_relay ? m_relay->speech() : *m_speechPeer; }

    // Starts the program through its entry with `steps` run once its event loop runs; returns its
    // exit code. A failed step ends the program at once.
    int runProgram(const std::function<void()> &steps)
    {
        StartupOptions options;
        options.makePlatform = [this, steps](ServiceConfiguration &configuration) {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { stopServices(); });
            startServices(configuration);
            QTimer::singleShot(0, qApp, [this, steps] {
                if (!servicesReady()) {
                    ADD_FAILURE() << "the run's services did not start";
                } else {
                    steps();
                }
                if (::testing::Test::HasFailure())
                    QCoreApplication::exit(1);
            });
            return std::make_unique<DesktopPlatform>(configuration);
        };
        std::string program = "voxtrel";
        char *argv[] = {program.data(), nullptr};
        int argc = 1;
        return runVoxtrel(argc, argv, std::move(options));
    }

    // The program at rest: its window says it is ready to dictate, the tray item is on the panel
    // and the shortcut is available.
    void waitUntilReady()
    {
        const bool ownKey = GetParam() == Route::ownKey;
        const QString readyLabel = ownKey ? u"status"_s : u"footerRoute"_s;
        const QString ready = ownKey ? u"Ready when you are."_s : u"30m 0s available"_s;
        ASSERT_TRUE(processEventsUntil([&] { return labelText(readyLabel) == ready; }, 20000))
            << "the saved secret was not loaded: " << labelText(u"status"_s).toStdString();
        ASSERT_TRUE(processEventsUntil([&] { return !m_watcher->items().isEmpty(); }, 10000)) << "no tray item";
        const StandInStatusNotifierWatcher::Item item = m_watcher->items().constFirst();
        m_panel.emplace(m_bus.connect(u"panel"_s), item.service, item.path);
        EXPECT_EQ(m_panel->toolTipTitle(), u"Voxtrel · Ready"_s);
        const auto *tapHint = findWidget<QLabel>(u"tapHint"_s);
        ASSERT_TRUE(tapHint);
        ASSERT_TRUE(processEventsUntil([&] { return tapHint->isVisible(); }, 10000)) << "the shortcut is not available";

        QMenu *menu = trayMenu();
        ASSERT_TRUE(menu);
        m_statusLine = menu->actions().constFirst();
        QObject::connect(m_statusLine, &QAction::changed, menu, [this] {
            if (m_trayLines.isEmpty() || m_trayLines.constLast() != m_statusLine->text())
                m_trayLines.append(m_statusLine->text());
        });
    }

    bool trayShows(const QString &line)
    {
        return processEventsUntil([&] { return m_statusLine->text() == line; }, 15000);
    }

    // The user's start and stop: the shortcut, or the toggle command from a desktop binding, which
    // moves no focus, so the program in front stays the target.
    void pressStartStop(X11TestClient &user)
    {
        if (GetParam() == Route::ownKey) {
            user.tap(rightSuper);
            return;
        }
        QProcess command;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s); // the command needs no window system
        command.setProcessEnvironment(environment);
        command.start(QStringLiteral(VOXTREL_BINARY), {u"--toggle"_s});
        // This process is the running copy: it must keep answering while the command waits.
        ASSERT_TRUE(processEventsUntil([&] { return command.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();
    }

    // Another program has the focus; the user taps the shortcut, speaks and taps again.
    void dictateIntoAnotherProgram()
    {
        m_target = std::make_unique<PasteTargetProcess>(m_display);
        ASSERT_TRUE(m_target->started());
        X11TestClient user(m_display);
        ASSERT_TRUE(user.isConnected());
        pressStartStop(user);
        ASSERT_TRUE(trayShows(u"Voxtrel · Listening"_s)) << labelText(u"status"_s).toStdString();
        EXPECT_EQ(m_panel->toolTipTitle(), u"Voxtrel · Listening\nPress your shortcut to stop"_s);
        // The microphone (a monitor) brings its first audio after up to two seconds.
        ASSERT_TRUE(processEventsUntil([&] { return speech().latestAudioBytes() > 0; }, 10000))
            << "no audio reached the service";
        QProcess speaker;
        speaker.start(u"paplay"_s, {u"--server="_s + QString::fromLocal8Bit(m_sound->address()), u"--device=speaker"_s,
                                    m_speechWav});
        ASSERT_TRUE(processEventsUntil([&] { return speaker.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(speaker.exitCode(), 0) << speaker.readAllStandardError().toStdString();
        QElapsedTimer afterSpeech;
        afterSpeech.start();
        processEventsUntil([&] { return afterSpeech.elapsed() >= 500; });
        pressStartStop(user);

        ASSERT_TRUE(trayShows(u"Voxtrel · Transcribing…"_s)) << labelText(u"status"_s).toStdString();
        EXPECT_EQ(m_panel->toolTipTitle(), u"Voxtrel · Transcribing…\nFinishing your last words"_s);
        // The rest of the audio and the end-of-audio message may still be on their way.
        ASSERT_TRUE(processEventsUntil([&] {
            return !speech().streams().isEmpty() &&
                   speech().streams().constLast().clientTexts().contains(R"({"type":"audio.done"})");
        }, 10000)) << "the end of the audio never reached the service";
        speech().releaseDone();
        EXPECT_TRUE(m_target->waitForText(finalText, 10000)) << m_target->text().toStdString();
        ASSERT_TRUE(trayShows(u"Voxtrel · Done · text delivered"_s)) << labelText(u"status"_s).toStdString();
        EXPECT_EQ(m_panel->toolTipTitle(), u"Voxtrel · Done · text delivered\nAlso on your clipboard · Ctrl+V"_s);
        EXPECT_EQ(m_target->clipboard(), finalText);
        ASSERT_EQ(speech().streams().size(), 1);
        EXPECT_EQ(speech().streams().constFirst().clientTexts(), QList<QByteArray>{R"({"type":"audio.done"})"});
        m_streamedAudio = speech().streams().constFirst().audio();
    }

    // Opens the window's recording menu and clicks `entry`.
    void chooseFromRecordingMenu(const QString &entry)
    {
        auto *options = findWidget<QAbstractButton>(u"recordingOptions"_s);
        ASSERT_TRUE(options && options->isVisible()) << "no recording menu";
        QTest::mouseClick(options, Qt::LeftButton);
        QMenu *menu = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        QAction *action = actionNamed(*menu, entry);
        ASSERT_TRUE(action) << entry.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    // "Transcribe again": the one-shot answer is shown and copied, never pasted.
    void transcribeAgain()
    {
        const int targetChanges = m_target->changes();
        chooseFromRecordingMenu(u"Transcribe again"_s);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(trayShows(u"Voxtrel · Done · text copied"_s)) << labelText(u"status"_s).toStdString();
        const auto *transcript = findWidget<QTextEdit>(u"transcriptEditor"_s);
        ASSERT_TRUE(transcript);
        EXPECT_EQ(transcript->toPlainText(), retriedText);
        EXPECT_EQ(labelText(u"status"_s), u"Copied. Paste anywhere with Ctrl+V."_s);
        EXPECT_EQ(m_target->changes(), targetChanges) << "the retried text was pasted";
        // The user pastes it where the other text went. A read of the clipboard by the target
        // without input of its own carries the time of its last input, which may come before
        // the program took the clipboard again; an owner may refuse such a request.
        X11TestClient user(m_display);
        ASSERT_TRUE(user.isConnected());
        user.press(leftControl);
        user.tap(letterV);
        user.release(leftControl);
        EXPECT_TRUE(m_target->waitForText(finalText + retriedText)) << m_target->text().toStdString();
        ASSERT_EQ(speech().uploads().size(), 1);
        EXPECT_EQ(speech().uploads().constFirst().problems, QStringList());
        EXPECT_TRUE(speech().uploads().constFirst().audio == m_streamedAudio) << "the retry sent another recording";
    }

    // "Save recording as WAV…" through the file dialog: the user names the file and saves.
    void saveRecording()
    {
        QString savedPath;
        WindowAnswer<QFileDialog> saveAs([](QFileDialog &) { return true; }, [&savedPath](QFileDialog &dialog) {
            auto *name = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s);
            if (!name) {
                dialog.reject();
                return;
            }
            EXPECT_EQ(name->text(), u"Voxtrel-recording.wav"_s) << "the proposed name";
            name->selectAll();
            QTest::keyClicks(name, u"dictation"_s);
            savedPath = dialog.directory().filePath(u"dictation.wav"_s);
            QTest::keyClick(name, Qt::Key_Return);
        });
        chooseFromRecordingMenu(u"Save recording as WAV…"_s);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(processEventsUntil([&] { return saveAs.answered() && !visibleWindow<QFileDialog>(); }, 10000));
        EXPECT_EQ(labelText(u"status"_s), u"Recording saved."_s);

        QFile saved(savedPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << savedPath.toStdString();
        const QByteArray wav = saved.readAll();
        ASSERT_EQ(wav.size(), 44 + m_streamedAudio.size());
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u) << "sample rate";
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(m_streamedAudio.size())) << "data size";
        EXPECT_TRUE(wav.mid(44) == m_streamedAudio) << "the file holds another recording";
    }

    // Quitting from the tray's menu with the recording kept asks first: kept open once, then quit.
    void quitFromTray()
    {
        struct QuitRequests : QObject
        {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::Quit;
                return false;
            }
        } quitRequests;
        qApp->installEventFilter(&quitRequests);
        for (const QString &choice : {u"Keep open"_s, u"Quit"_s}) {
            SCOPED_TRACE(choice.toStdString());
            WindowAnswer<QMessageBox> alert([](QMessageBox &box) { return box.text() == u"Quit Voxtrel?"_s; },
                                            [this, choice](QMessageBox &box) {
                m_alertTexts.append(box.informativeText());
                const auto buttons = box.buttons();
                for (QAbstractButton *button : buttons) {
                    if (button->text() == choice)
                        QTest::mouseClick(button, Qt::LeftButton);
                }
            });
            ASSERT_TRUE(m_panel->click(u"Quit Voxtrel"_s));
            ASSERT_TRUE(processEventsUntil([&] { return alert.answered() && !visibleWindow<QMessageBox>(); }, 10000));
            processEventsUntil([] { return false; }, 300);
            EXPECT_EQ(quitRequests.count, choice == u"Quit"_s ? 1 : 0);
        }
        qApp->removeEventFilter(&quitRequests);
    }

    // What the user does, in order; a failed step ends it.
    void useTheProgram()
    {
        for (auto step : {&EndToEndDictation::waitUntilReady, &EndToEndDictation::dictateIntoAnotherProgram,
                          &EndToEndDictation::transcribeAgain, &EndToEndDictation::saveRecording,
                          &EndToEndDictation::quitFromTray}) {
            (this->*step)();
            if (HasFatalFailure())
                return;
        }
    }

    // What the service heard is the speech, whole: the same sound, as long as spoken.
    void expectTheSpokenAudio(const QByteArray &audio)
    {
        const std::vector<double> heard = AudioSignals::pcmSamples(audio);
        const std::vector<double> spoken = samplesOf(m_speechPcm);
        ASSERT_GT(spoken.size(), 16000u);
        const double spokenPeak = AudioSignals::peak(spoken);
        const AudioSignals::Span spokenSpan = AudioSignals::loudSpan(spoken, 0.05 * spokenPeak);
        const AudioSignals::Span heardSpan = AudioSignals::loudSpan(heard, 0.05 * spokenPeak);
        ASSERT_GT(heardSpan.length(), 0) << "the service heard silence";
        EXPECT_EQ(audio.size() % 2, 0);
        EXPECT_GE(heard.size(), spoken.size());
        EXPECT_NEAR(double(heardSpan.length()) / 16000, double(spokenSpan.length()) / 16000, 0.05);
        const double correlation = AudioSignals::bestCorrelation(heard, heardSpan.first, spoken, spokenSpan.first,
                                                                 spokenSpan.length(), 320);
        EXPECT_GT(correlation, 0.9);
        std::cout << "correlation with the spoken audio: " << correlation << '\n';
    }

    QString m_display;
    QTemporaryDir m_home;
    PrivateBus m_bus;
    QString m_speechWav;
    QString m_speechPcm;
    std::unique_ptr<PrivateKeyring> m_keyring;
    std::unique_ptr<PrivateSoundServer> m_sound;
    std::unique_ptr<StandInStatusNotifierWatcher> m_watcher;
    std::unique_ptr<SpeechServicePeer> m_speechPeer;
    std::unique_ptr<RelayServicePeer> m_relay;
    int m_secretWritten = platform::SecretStore::internalError;
    std::optional<StatusNotifierPanel> m_panel;
    std::unique_ptr<PasteTargetProcess> m_target;

    // What the run saw.
    QAction *m_statusLine = nullptr;
    QStringList m_trayLines; // every line the tray's menu showed, in order
    QByteArray m_streamedAudio;
    QStringList m_alertTexts;
};

INSTANTIATE_TEST_SUITE_P(Routes, EndToEndDictation, ::testing::Values(Route::ownKey, Route::subscription), routeName);

} // namespace

TEST_P(EndToEndDictation, DictatesIntoAnotherProgramThenRetriesSavesAndQuits)
{
    QElapsedTimer runTime;
    runTime.start();
    const int exitCode = runProgram([this] { useTheProgram(); });
    std::cout << "run time " << runTime.elapsed() << " ms\n";

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(m_trayLines, (QStringList{u"Voxtrel · Connecting…"_s, u"Voxtrel · Listening"_s,
                                        u"Voxtrel · Transcribing…"_s, u"Voxtrel · Pasting your text…"_s,
                                        u"Voxtrel · Done · text delivered"_s, u"Voxtrel · Transcribing…"_s,
                                        u"Voxtrel · Done · text copied"_s, u"Voxtrel · Recording cancelled"_s}))
        << "the quit check cancels only once the user chose to quit";
    const QString keptRecording = u"Your current recording is stored in memory and will be discarded when you quit. "
                                  u"You can save it as a WAV file first."_s;
    EXPECT_EQ(m_alertTexts, (QStringList{keptRecording, keptRecording}));
    expectTheSpokenAudio(m_streamedAudio);
    EXPECT_EQ(childProcesses(), QStringList()) << "the run left processes behind";
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new NothingLeftBehind);
    return RUN_ALL_TESTS();
}

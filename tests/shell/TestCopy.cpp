// A whole Voxtrel for the start-up tests: the real start-up entry, lock, session bus and window,
// with test doubles for what a dictation needs. Usage: VoxtrelTestCopy <application id>
// Reports on stdout, one line each: "window shown", "window hidden", "activated <token>" (the
// window brought forward), "alert: <message> | <informative text>", "status <text>" (the
// model's status line changed), "transcript shown <text>" (the window's transcript after a status
// change, when it changed). With --toggle as well, it is `voxtrel --toggle`. A key in
// VOXTREL_TEST_KEY is the saved key. With VOXTREL_TEST_SPEECH_PEER set, the speech service is a
// local peer reached over TLS and the microphone hears a tone while it records. With
// VOXTREL_TEST_WAYLAND_DELIVERY set, the finished text leaves through the real Wayland adapters
// (clipboard, frontmost window, paste keys) with auto-paste on. Takes commands on stdin,
// one a line: "close" closes the main window, "quit" chooses the window's Quit command.
#include "shell/PlatformAdapters.h"
#include "shell/Startup.h"
#include "session/DictationModel.h"

#include "LogindSleepNotification.h"
#include "QtTrayIcon.h"
#include "QtWindowActivation.h"
#include "SystemClock.h"
#include "SessionBusInstances.h"
#include "WaylandDelivery.h"

#include "QtWebSocketFactory.h"

#include "FakeHotKeyRegistration.h"
#include "FakeInputEventMonitor.h"
#include "SpeechServicePeer.h"
#include "TestDictationPlatform.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
void report(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWidget *mainWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->windowTitle() == u"Voxtrel"_s)
            return window;
    }
    return nullptr;
}

class StdoutAlerts final : public platform::AlertDialog
{
public:
    int run(const Alert &alert) override
    {
        report(u"alert: "_s + alert.message + u" | "_s + alert.informativeText);
        return 0;
    }

    void about(const QString &name, const QString &version, const QString &summary) override
    {
        report(u"about: "_s + name + u" "_s + version + u" | "_s + summary);
    }
};

// Brings the window forward for real and tells with which token.
class ReportingWindowActivation final : public platform::WindowActivation
{
public:
    void activate(QWindow &window, const QString &activationToken) override
    {
        report(u"activated "_s + activationToken);
        m_activation.activate(window, activationToken);
    }

private:
    platform::QtWindowActivation m_activation;
};

// Tells when the main window is shown or hidden.
class WindowReporter final : public QObject
{
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            auto *widget = qobject_cast<QWidget *>(object);
            if (widget && widget == mainWindow())
                report(event->type() == QEvent::Show ? u"window shown"_s : u"window hidden"_s);
        }
        return false;
    }
};

class StdinCommands final : public QObject
{
public:
    StdinCommands() : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &StdinCommands::read);
    }

private:
    void read()
    {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_notifier.setEnabled(false);
            return;
        }
        m_pending.append(buffer, count);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            run(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }
    static void run(const QString &command)
    {
        if (command == u"close"_s) {
            if (QWidget *window = mainWindow())
                window->close();
        } else if (command == u"quit"_s) {
            const auto actions = mainWindow()->actions();
            for (QAction *action : actions) {
                if (action->text() == u"Quit Voxtrel"_s)
                    action->trigger();
            }
        }
    }

    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

// The speech service as a local peer, and a microphone that hears a tone in buffers of a tenth
// of a second while it records.
class SpokenDictation
{
public:
    explicit SpokenDictation(ServiceConfiguration &configuration, FakeAudioInputFactory &audioInputs)
        : m_webSockets(SpeechServicePeer::clientTls())
    {
        configuration.apiHost = m_peer.apiHost();
        configuration.tls = SpeechServicePeer::clientTls();
        audioInputs.control->format = {sampleRate, 1, platform::AudioFormat::SampleType::float32};
        std::vector<float> tone(sampleRate / 10);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / sampleRate));
        QObject::connect(&m_microphone, &QTimer::timeout, [control = audioInputs.control, tone] { control->push(tone); });
        m_microphone.start(100);
    }

    platform::WebSocketFactory &webSockets() { return m_webSockets; }

private:
    static constexpr int sampleRate = 16000;
    // The peer takes the saved key.
    static SpeechServicePeer::Options peerOptions()
    {
        SpeechServicePeer::Options options;
        options.authorization = "Bearer " + qgetenv("VOXTREL_TEST_KEY");
        return options;
    }

    SpeechServicePeer m_peer{peerOptions()};
    platform::QtWebSocketFactory m_webSockets;
    QTimer m_microphone;
};

class TestCopyPlatform final : public PlatformAdapters
{
public:
    explicit TestCopyPlatform(ServiceConfiguration &configuration) : m_instances(configuration.appId)
    {
        if (const QByteArray key = qgetenv("VOXTREL_TEST_KEY"); !key.isEmpty())
            m_fakes.secrets.setItem(configuration.appId + u".xai"_s, u"personal-api-key"_s, key);
        if (qEnvironmentVariableIsSet("VOXTREL_TEST_SPEECH_PEER"))
            m_spoken.emplace(configuration, m_fakes.audioInputs);
        if (qEnvironmentVariableIsSet("VOXTREL_TEST_WAYLAND_DELIVERY")) {
            m_wayland = WaylandDelivery::open(configuration.appId);
            if (!m_wayland || !m_wayland->clipboard || !m_wayland->workspace || !m_wayland->pasteKeys) {
                std::fprintf(stderr, "The Wayland compositor offers no way to deliver the text.\n");
                std::exit(3);
            }
        }
        QCoreApplication::instance()->installEventFilter(&m_reporter);
    }

    DictationPlatform platform() override
    {
        const DictationPlatform f = m_fakes.platform();
        platform::WebSocketFactory &webSockets = m_spoken ? m_spoken->webSockets() : f.webSockets;
        if (!m_wayland) {
            return {f.microphone, f.workspace, f.programActivation, f.clipboard, f.accessibility, f.pasteKeys,
                    f.audioInputs, webSockets, f.clock, f.secrets, f.browser, f.saveDialog, f.blockingCalls};
        }
        WaylandDelivery &w = *m_wayland;
        return {f.microphone, *w.workspace, f.programActivation, *w.clipboard, *w.trust, *w.pasteKeys,
                f.audioInputs, webSockets, m_clock, f.secrets, f.browser, f.saveDialog, f.blockingCalls};
    }
    ShellPlatform shell() override
    {
        return {.instances = m_instances,
                .alerts = m_alerts,
                .hotKeys = m_hotKeys,
                .globalEvents = m_globalEvents,
                .localEvents = m_localEvents,
                .accessibility = m_fakes.accessibility,
                .clock = m_fakes.clock,
                .tray = m_tray,
                .windows = m_windows,
                .sleep = m_sleep};
    }

private:
    using WaylandDelivery = platform::WaylandDelivery;

    TestDictationPlatform m_fakes;
    std::optional<SpokenDictation> m_spoken;
    // The real delivery waits in real time.
    SystemClock m_clock;
    std::unique_ptr<WaylandDelivery> m_wayland;
    platform::SessionBusInstances m_instances;
    StdoutAlerts m_alerts;
    platform::QtTrayIcon m_tray;
    ReportingWindowActivation m_windows;
    // No system bus: the machine never sleeps here.
    platform::LogindSleepNotification m_sleep{QDBusConnection(u"no-system-bus"_s)};
    FakeHotKeyRegistration m_hotKeys;
    FakeInputEventMonitor m_globalEvents;
    FakeInputEventMonitor m_localEvents;
    WindowReporter m_reporter;
    StdinCommands m_commands;
};
}

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <application id>\n", argv[0]);
        return 2;
    }
    StartupOptions options;
    options.applicationId = QString::fromUtf8(argv[1]);
    options.makePlatform = [](ServiceConfiguration &configuration) -> std::unique_ptr<PlatformAdapters> {
        return std::make_unique<TestCopyPlatform>(configuration);
    };
    options.launched = [](DictationModel &model) {
        QObject::connect(&model, &DictationModel::statusChanged, &model, [&model] {
            report(u"status "_s + model.status());
            // What the user reads in the window, once the views have caught up.
            QTimer::singleShot(0, &model, [] {
                static QString shown;
                const QWidget *window = mainWindow();
                const auto *editor = window ? window->findChild<QTextEdit *>(u"transcriptEditor"_s) : nullptr;
                if (editor && editor->toPlainText() != shown) {
                    shown = editor->toPlainText();
                    report(u"transcript shown "_s + shown);
                }
            });
        });
    };
    return runVoxtrel(argc, argv, std::move(options));
}

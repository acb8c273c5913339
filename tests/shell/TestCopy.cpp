// A whole Voxtrel for the start-up tests: the real start-up entry, lock, session bus and window,
// with test doubles for what a dictation needs. Usage: VoxtrelTestCopy <application id>
// Reports on stdout, one line each: "window shown", "window hidden", "activated <token>" (the
// window brought forward), "alert: <message> | <informative text>", "status <text>" (the
// model's status line changed). With --toggle as well, it is `voxtrel --toggle`. A key in
// VOXTREL_TEST_KEY is the saved key. Takes commands on stdin,
// one a line: "close" closes the main window, "quit" chooses the window's Quit command.
#include "shell/PlatformAdapters.h"
#include "shell/Startup.h"
#include "session/DictationModel.h"

#include "LogindSleepNotification.h"
#include "QtTrayIcon.h"
#include "QtWindowActivation.h"
#include "SessionBusInstances.h"

#include "FakeHotKeyRegistration.h"
#include "FakeInputEventMonitor.h"
#include "TestDictationPlatform.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>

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

class TestCopyPlatform final : public PlatformAdapters
{
public:
    explicit TestCopyPlatform(const ServiceConfiguration &configuration) : m_instances(configuration.appId)
    {
        if (const QByteArray key = qgetenv("VOXTREL_TEST_KEY"); !key.isEmpty())
            m_fakes.secrets.setItem(configuration.appId + u".xai"_s, u"personal-api-key"_s, key);
        QCoreApplication::instance()->installEventFilter(&m_reporter);
    }

    DictationPlatform platform() override { return m_fakes.platform(); }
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
    TestDictationPlatform m_fakes;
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
        QObject::connect(&model, &DictationModel::statusChanged, &model,
                         [&model] { report(u"status "_s + model.status()); });
    };
    return runVoxtrel(argc, argv, std::move(options));
}

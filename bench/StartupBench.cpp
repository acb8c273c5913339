// Time from starting the process to its first window painted: the main window with the main
// view over a real model on the desktop's adapters, against an empty Qt Widgets window, started
// alternately in the same run. The runner starts this same program as the probe, many times,
// and takes the time from just before the start to the probe's "painted" line.
//   StartupBench [rounds]        prints the medians and their ratio
//   StartupBench --probe main|empty
#include "BenchFigures.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "shell/DesktopPlatform.h"
#include "views/kit/LightAppearance.h"
#include "views/MainView.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

// Says "painted" once the window's first paint has gone through, then ends at once.
class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int probe(int argc, char **argv, bool mainWindow)
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    // On the whole application: the main view covers the window with opaque children, so the
    // window itself may never get a paint event of its own.
    app.installEventFilter(&firstPaint);
    QWidget window;
    if (!mainWindow) {
        window.resize(780, 720);
        window.show();
        return app.exec();
    }
    // What the program builds before its window shows, minus the single-instance check.
    LightAppearance::apply();
    const ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
    DesktopPlatform adapters(configuration);
    QTemporaryDir folder;
    QSettings settings(folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat);
    PreferenceStore preferences(settings);
    DictationModel model(adapters.platform(), preferences,
                         {.persistPreferences = true, .configuration = configuration, .restoreCredential = false,
                          .credentialLoader = {}});
    const DictationPlatform platform = adapters.platform();
    window.setMinimumSize(700, 680);
    window.resize(780, 720);
    auto *content = new QVBoxLayout(&window);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(new MainView(model, {platform.browser, platform.accessibility, configuration.webSiteURL,
                                            configuration.consoleURL}));
    window.show();
    return app.exec();
}

// Milliseconds from just before the start of `self --probe kind` to its "painted" line.
double timeOnePaint(const char *self, const char *kind)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char *arguments[] = {const_cast<char *>(self), const_cast<char *>("--probe"), const_cast<char *>(kind), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char line[32] = {};
    const ssize_t got = spawned == 0 ? read(pipeFds[0], line, sizeof line - 1) : -1;
    const auto end = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    if (spawned == 0)
        waitpid(child, nullptr, 0);
    if (got <= 0 || std::strncmp(line, "painted", 7) != 0)
        return -1;
    return bench::milliseconds(end - start);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--probe") == 0)
        return probe(argc, argv, std::strcmp(argv[2], "main") == 0);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string self = std::string("/proc/") + std::to_string(getpid()) + "/exe";
    char resolved[4096] = {};
    if (readlink(self.c_str(), resolved, sizeof resolved - 1) <= 0)
        return 1;
    timeOnePaint(resolved, "empty"); // warms the file cache for both
    timeOnePaint(resolved, "main");
    std::vector<double> empty, main;
    for (int round = 0; round < rounds; ++round) {
        const double e = timeOnePaint(resolved, "empty"), m = timeOnePaint(resolved, "main");
        if (e < 0 || m < 0) {
            std::fprintf(stderr, "a probe did not paint\n");
            return 1;
        }
        empty.push_back(e);
        main.push_back(m);
    }
    const double emptyMedian = bench::median(empty), mainMedian = bench::median(main);
    std::printf("platform %s, %d rounds\n", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb (DISPLAY)"
                                                                                          : qgetenv("QT_QPA_PLATFORM").constData(),
                rounds);
    std::printf("empty window painted after  %.1f ms (median)\n", emptyMedian);
    std::printf("main window painted after   %.1f ms (median)\n", mainMedian);
    std::printf("ratio main / empty          %.2f (target <= 1.5)\n", mainMedian / emptyMedian);
    return 0;
}

// What the program costs while it waits: the real voxtrel process with its window hidden
// (Ctrl+H, typed with XTest as a user would: each key pressed and released on its own, and no key
// left held afterwards, since a held key's autorepeat would wake whatever window is measured next) and its tray item registered with a stand-in
// StatusNotifierWatcher, against an empty Qt Widgets window, each left alone for a while.
// Memory is the proportional set size (shared libraries split between the processes that map
// them) and the resident size; wake-ups are the context switches of all the process's threads
// per second. Needs an X server, a session bus and the keyring: run through bench/headline.sh.
//   IdleFootprintBench <voxtrel binary> [seconds]
//   IdleFootprintBench --empty
#include "StandInStatusNotifierWatcher.h"
#include "X11TestClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <X11/keysym.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Sample
{
    double pssMiB = 0;
    double rssMiB = 0;
    qint64 contextSwitches = 0;
};

// Sums "key: value kB" lines of a /proc file.
qint64 procValue(const QString &path, QByteArrayView key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key)) {
            const QList<QByteArray> parts = line.mid(key.size()).simplified().split(' ');
            total += parts.value(0).toLongLong();
        }
    }
    return total;
}

Sample sample(qint64 pid)
{
    const QString proc = u"/proc/%1"_s.arg(pid);
    Sample result;
    result.pssMiB = double(procValue(proc + u"/smaps_rollup"_s, "Pss:")) / 1024;
    result.rssMiB = double(procValue(proc + u"/smaps_rollup"_s, "Rss:")) / 1024;
    const QStringList threads = QDir(proc + u"/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        const QString status = proc + u"/task/"_s + thread + u"/status"_s;
        result.contextSwitches += procValue(status, "voluntary_ctxt_switches:")
                                  + procValue(status, "nonvoluntary_ctxt_switches:");
    }
    return result;
}

void waitFor(std::function<bool()> done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

struct Figures
{
    Sample idle;
    double wakeUpsPerSecond = 0;
};

// Leaves the process alone for a moment to settle, then for `seconds` while counting.
Figures measure(qint64 pid, int seconds)
{
    QThread::sleep(3);
    const Sample before = sample(pid);
    QThread::sleep(seconds);
    Figures figures;
    figures.idle = sample(pid);
    figures.wakeUpsPerSecond = double(figures.idle.contextSwitches - before.contextSwitches) / seconds;
    return figures;
}

int runEmptyWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(780, 720);
    window.show();
    return app.exec();
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished();
}

int runComparison(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString voxtrel = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 20;

    StandInStatusNotifierWatcher watcher(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    if (!watcher.isRunning()) {
        std::fputs("could not take the StatusNotifierWatcher name on the session bus\n", stderr);
        return 1;
    }
    // The program's own settings and lock in a throw-away home.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment.remove(u"QT_QPA_PLATFORM"_s);

    // The empty window first, on a display no other client of ours has touched yet.
    QProcess empty;
    empty.setProcessEnvironment(environment);
    empty.start(QCoreApplication::applicationFilePath(), {u"--empty"_s});
    empty.waitForStarted();
    const Figures emptyFigures = measure(empty.processId(), seconds);
    stop(empty);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(voxtrel, {});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(voxtrel));
        return 1;
    }
    waitFor([&] { return !watcher.items().isEmpty(); }, 20000);
    if (watcher.items().isEmpty()) {
        std::fputs("the tray item never registered\n", stderr);
        stop(program);
        return 1;
    }
    const int activated = QProcess::execute(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s,
                                                         u"^Voxtrel$"_s, u"windowactivate"_s, u"--sync"_s});
    X11TestClient user(qEnvironmentVariable("DISPLAY"));
    if (activated != 0 || !user.isConnected()) {
        std::fputs("could not activate the window\n", stderr);
        stop(program);
        return 1;
    }
    user.press(XK_Control_L);
    user.press(XK_h);
    user.release(XK_h);
    user.release(XK_Control_L);
    if (const auto held = user.heldKeys(); !held.empty()) {
        std::fprintf(stderr, "%zu keys still held after Ctrl+H (first keycode %u)\n", held.size(), unsigned(held.front()));
        user.releaseHeldKeys();
        stop(program);
        return 1;
    }
    QThread::msleep(500);
    const int stillVisible = QProcess::execute(
        u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Voxtrel$"_s});
    if (stillVisible == 0) {
        std::fputs("could not hide the window with Ctrl+H\n", stderr);
        stop(program);
        return 1;
    }
    const Figures voxtrelFigures = measure(program.processId(), seconds);
    stop(program);

    std::printf("%-40s %10s %10s %12s\n", "idle for", "PSS MiB", "RSS MiB", "wake-ups/s");
    std::printf("%-40s %10.1f %10.1f %12.2f\n", "voxtrel, window hidden, tray shown", voxtrelFigures.idle.pssMiB,
                voxtrelFigures.idle.rssMiB, voxtrelFigures.wakeUpsPerSecond);
    std::printf("%-40s %10.1f %10.1f %12.2f\n", "empty Qt Widgets window", emptyFigures.idle.pssMiB,
                emptyFigures.idle.rssMiB, emptyFigures.wakeUpsPerSecond);
    std::printf("%-40s %10.2f %10.2f\n", "ratio", voxtrelFigures.idle.pssMiB / emptyFigures.idle.pssMiB,
                voxtrelFigures.idle.rssMiB / emptyFigures.idle.rssMiB);
    return 0;
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArrayView(argv[1]) == "--empty")
        return runEmptyWindow(argc, argv);
    if (argc < 2) {
        std::fputs("usage: IdleFootprintBench <voxtrel binary> [seconds]\n", stderr);
        return 2;
    }
    return runComparison(argc, argv);
}

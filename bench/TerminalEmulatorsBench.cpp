// The paste chord's cost on the way from the final transcript to the paste: a window found in the
// table, one found through the desktop entries already read, the first question (which reads
// every entry), and a window known only by its process (the pseudo-terminal check). The entries
// are a desktop's worth of generated files in a folder of the benchmark's own.
#include "PseudoTerminalMaster.h"
#include "TerminalEmulators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/time.h>

using namespace Qt::StringLiterals;
using platform::TerminalEmulators;

namespace {
constexpr int entryCount = 400; // a full desktop has a few hundred

// Entries as applications install them, with translated names that make them a few KiB each.
const QTemporaryDir &applications()
{
    static QTemporaryDir folder;
    static const bool written = [] {
        QByteArray names;
        for (const char *language : {"de", "fr", "es", "it", "pt", "ru", "ja", "zh_CN", "pl", "nl", "sv", "tr"})
            names += "Name[" + QByteArray(language) + "]=Anwendung Programm Werkzeug\n"
                + "Comment[" + QByteArray(language) + "]=Ein Programm, das etwas für den Benutzer tut\n";
        for (int i = 0; i < entryCount; ++i) {
            QFile file(folder.filePath(u"org.example.App%1.desktop"_s.arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("[Desktop Entry]\nType=Application\nName=App\n" + names + "Exec=app" + QByteArray::number(i)
                       + "\nStartupWMClass=App" + QByteArray::number(i) + "\nCategories="
                       + (i % 10 == 0 ? "System;TerminalEmulator;" : "Utility;TextEditor;")
                       + "\n\n[Desktop Action new]\nName=New\nExec=app --new\n");
        }
        // Older than the window in which a just-changed folder is read again.
        const timeval past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        return ::utimes(QFile::encodeName(folder.path()).constData(), past) == 0;
    }();
    if (!written)
        qFatal("could not write the desktop entries");
    return folder;
}

void tableHit(benchmark::State &state)
{
    TerminalEmulators terminals(QStringList{applications().path()});
    for (auto _ : state)
        benchmark::DoNotOptimize(terminals.chordFor({.windowClass = u"konsole"_s}));
}
BENCHMARK(tableHit);

void desktopEntryAlreadyRead(benchmark::State &state)
{
    TerminalEmulators terminals(QStringList{applications().path()});
    terminals.chordFor({.windowClass = u"App1"_s}); // reads the entries
    for (auto _ : state)
        benchmark::DoNotOptimize(terminals.chordFor({.windowClass = u"App370"_s}));
}
BENCHMARK(desktopEntryAlreadyRead);

void firstQuestion(benchmark::State &state)
{
    const QStringList folders{applications().path()};
    for (auto _ : state) {
        TerminalEmulators terminals(folders);
        benchmark::DoNotOptimize(terminals.chordFor({.windowClass = u"App370"_s}));
    }
    state.SetLabel(std::to_string(entryCount) + " entries");
}
BENCHMARK(firstQuestion)->Unit(benchmark::kMillisecond);

// No entry: the window's own process is looked into. script(1) holds its master among a few
// other descriptors, as a terminal does; this process holds none among 200 open files, as a big
// program does.
void pseudoTerminalCheck(benchmark::State &state, bool terminal)
{
    QProcess script;
    std::vector<std::unique_ptr<QFile>> files;
    qint64 processId = QCoreApplication::applicationPid();
    if (terminal) {
        script.setStandardInputFile(QProcess::nullDevice());
        script.setStandardOutputFile(QProcess::nullDevice());
        script.start(u"script"_s, {u"-qfec"_s, u"exec sleep 60"_s, u"/dev/null"_s});
        script.waitForStarted();
        while (!platform::holdsPseudoTerminalMaster(script.processId()))
            QThread::msleep(10);
        processId = script.processId();
    } else {
        for (int i = 0; i < 200; ++i) {
            files.push_back(std::make_unique<QFile>(u"/dev/null"_s));
            files.back()->open(QIODevice::ReadOnly);
        }
    }
    TerminalEmulators terminals(QStringList{applications().path()});
    terminals.chordFor({.windowClass = u"App1"_s}); // reads the entries
    for (auto _ : state)
        benchmark::DoNotOptimize(terminals.chordFor({.windowClass = u"Unlisted"_s, .localProcessId = processId}));
    script.kill();
    script.waitForFinished();
}
BENCHMARK_CAPTURE(pseudoTerminalCheck, terminal, true);
BENCHMARK_CAPTURE(pseudoTerminalCheck, manyFilesNoTerminal, false);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

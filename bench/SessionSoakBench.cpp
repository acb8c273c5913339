// The long run of the session soak, a timed whole-process run: `SessionSoakBench [sessions]
// [seed]` (default 1000 sessions, seed 18) plays that many sessions against the local speech peer
// and prints the broken rules it found, and the resident memory after 10 sessions, every tenth of
// the run and at the end.
#include "BenchFigures.h"
#include "SessionSoak.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int sessions = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    const auto seed = quint32(arguments.size() > 2 ? arguments.at(2).toUInt() : 18);
    QTextStream out(stdout);

    SessionSoak soak(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 afterTen = -1;
    const int reportEvery = std::max(1, sessions / 10);
    int broken = 0;
    for (int index = 0; index < sessions; ++index) {
        for (const QString &violation : soak.runSession(index)) {
            out << "BROKEN " << violation << Qt::endl;
            ++broken;
        }
        const int played = index + 1;
        if (played == 10)
            afterTen = bench::memoryKiB("VmRSS");
        if (played == 10 || played % reportEvery == 0)
            out << "resident after " << played << " sessions " << bench::memoryKiB("VmRSS") << " KiB" << Qt::endl;
    }
    out << "sessions " << sessions << ", seed " << seed << ", broken rules " << broken << ", "
        << clock.elapsed() / 1000.0 << " s" << Qt::endl;
    out << "resident after 10 sessions " << afterTen << " KiB, after " << sessions << " sessions "
        << bench::memoryKiB("VmRSS") << " KiB, peak " << bench::memoryKiB("VmHWM") << " KiB" << Qt::endl;
    return broken == 0 ? 0 : 1;
}

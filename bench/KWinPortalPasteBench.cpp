// How long a finished dictation takes to appear in a native Wayland program on KDE Plasma: from
// the speech service's final text to the text visible in the paste-target program's line edit,
// through the model, the workspace that knows only this program's own focus, and the paste chord
// through KDE's RemoteDesktop portal into KWin. Next to it, in the same run, the floor: the same
// chord posted straight through the portal session. The clipboard holds the text already (set
// with wl-copy through KWin's data control), so both figures are the paste route alone. Both end
// when the target reports its text change (its steady_clock, the same clock here).
// bench/kwin-portal-paste.sh runs it on the headless KWin of scripts/services/kde-portal.sh.
#include "BenchFigures.h"
#include "FocusOnlyWorkspace.h"
#include "KeyboardControlRecord.h"
#include "ModelHarness.h"
#include "PasteTargetProcess.h"
#include "PortalKeyboardTrust.h"
#include "PortalPasteKeyPoster.h"
#include "RemoteDesktopSession.h"
#include "SystemClock.h"

#include <QApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using platform::portal::RemoteDesktopSession;

namespace {
const QString kwinDisplay = u"wayland-kde"_s;

struct Desktop
{
    QString runtime = qEnvironmentVariable("VOXTREL_TEST_KDE_RUNTIME");
    QTemporaryDir state;
    SystemClock clock;
    std::unique_ptr<RemoteDesktopSession> session;
    std::unique_ptr<platform::portal::PortalKeyboardTrust> trust;
    std::unique_ptr<platform::portal::PortalPasteKeyPoster> poster;
    std::unique_ptr<PasteTargetProcess> target;
    QProcess copier;

    Desktop()
    {
        if (runtime.isEmpty())
            return;
        target = std::make_unique<PasteTargetProcess>(kwinDisplay,
                                                      PasteTargetProcess::Options{.waylandRuntime = runtime});
        session = std::make_unique<RemoteDesktopSession>(
            QDBusConnection::connectToBus(qEnvironmentVariable("VOXTREL_TEST_KDE_BUS"), u"voxtrel"_s), clock,
            u"app.voxtrel.Bench"_s,
            platform::portal::KeyboardControlRecord(state.filePath(u"keyboard-control"_s)));
        trust = std::make_unique<platform::portal::PortalKeyboardTrust>(*session);
        poster = std::make_unique<platform::portal::PortalPasteKeyPoster>(*session);
        session->requestConsent();
        processEventsUntil([this] { return session->isStarted(); }, 15000);
    }
    ~Desktop()
    {
        copier.kill();
        copier.waitForFinished();
    }

    bool ready() const { return target && target->started() && session && session->isStarted(); }

    // Puts `text` on the clipboard through data control and waits until the target could paste it.
    bool copy(const QString &text)
    {
        copier.kill();
        copier.waitForFinished();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"WAYLAND_DISPLAY"_s, kwinDisplay);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        copier.setProcessEnvironment(environment);
        copier.start(u"wl-copy"_s, {u"--foreground"_s, text});
        return copier.waitForStarted() && processEventsUntil([&] {
                   QProcess paste;
                   paste.setProcessEnvironment(environment);
                   paste.start(u"wl-paste"_s, {u"--no-newline"_s});
                   paste.waitForFinished(5000);
                   return QString::fromUtf8(paste.readAllStandardOutput()) == text;
               });
    }
};

Desktop &desktop()
{
    static Desktop shared;
    return shared;
}

void reportLatencies(benchmark::State &state, std::vector<double> milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double share) { return milliseconds[size_t(share * double(milliseconds.size() - 1))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = milliseconds.back();
}

bool ready(benchmark::State &state)
{
    if (!desktop().ready()) {
        state.SkipWithError("no KWin with KDE's portal, or no keyboard session: run through bench/kwin-portal-paste.sh");
        return false;
    }
    return true;
}

std::optional<double> visibleAfter(PasteTargetProcess &target, const QString &text,
                                   std::chrono::steady_clock::time_point start)
{
    if (!target.waitForText(text, 5000))
        return std::nullopt;
    return bench::milliseconds(target.changedAt() - start);
}

void finalTextToVisibleText(benchmark::State &state)
{
    if (!ready(state))
        return;
    Desktop &d = desktop();
    platform::FocusOnlyWorkspace workspace;
    ModelHarness h;
    h.platform = [&] {
        DictationPlatform fakes = h.fakes.platform();
        return DictationPlatform{fakes.microphone, workspace,     fakes.programActivation, fakes.clipboard,
                                 *d.trust,         *d.poster,     fakes.audioInputs,       fakes.webSockets,
                                 d.clock,          fakes.secrets, fakes.browser,           fakes.saveDialog,
                                 fakes.blockingCalls};
    };
    h.create(false);
    h.m().setAutoPaste(true);
    std::vector<double> latencies;
    int run = 0;
    for (auto _ : state) {
        const QString text = u"Voxtrel pasted this, run %1"_s.arg(++run);
        d.target->clear();
        if (!d.copy(text)) {
            state.SkipWithError("wl-copy did not take the clipboard");
            return;
        }
        h.startRecording();
        h.serverSends(created);
        h.speak(0.3);
        const auto start = std::chrono::steady_clock::now();
        h.serverSends(done(text.toUtf8().constData()));
        const std::optional<double> latency = visibleAfter(*d.target, text, start);
        if (!latency || h.m().indicator() != DictationIndicator::delivered) {
            state.SkipWithError(h.m().status().toStdString().c_str());
            return;
        }
        state.SetIterationTime(*latency / 1000);
        latencies.push_back(*latency);
    }
    reportLatencies(state, latencies);
}

void portalControlVFloor(benchmark::State &state)
{
    if (!ready(state))
        return;
    Desktop &d = desktop();
    std::vector<double> latencies;
    int run = 0;
    for (auto _ : state) {
        const QString text = u"The portal pasted this, run %1"_s.arg(++run);
        d.target->clear();
        if (!d.copy(text)) {
            state.SkipWithError("wl-copy did not take the clipboard");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!d.poster->postPaste()) {
            state.SkipWithError("the portal refused the keys");
            return;
        }
        const std::optional<double> latency = visibleAfter(*d.target, text, start);
        if (!latency) {
            state.SkipWithError("the target did not show the pasted text");
            return;
        }
        state.SetIterationTime(*latency / 1000);
        latencies.push_back(*latency);
    }
    reportLatencies(state, latencies);
}

// Alternated, so both see the same machine load.
BENCHMARK(portalControlVFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(finalTextToVisibleText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(portalControlVFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(finalTextToVisibleText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}

int main(int argc, char **argv)
{
    // This program's own windows are never shown: the focus is the target's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    desktop().target.reset();
    benchmark::Shutdown();
    return 0;
}

// How long a finished dictation takes to appear in another program on a Wayland desktop (sway):
// from the speech service's final text to the text visible in a native Qt line edit, through the
// model with the real Wayland adapters (data-control clipboard, window list, virtual keyboard).
// Next to it, in the same run, the floor: the bare virtual-keyboard Ctrl+V into the same line
// edit, with the text already on the clipboard. Both times end when the target reports its text
// change (its steady_clock, the same clock here). bench/wayland-paste.sh runs it on headless sway.
#include "BenchFigures.h"
#include "PasteTargetProcess.h"
#include "TestSupport.h"
#include "WaylandDeliveryScene.h"
#include "WaylandTestSession.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {
struct Desktop
{
    std::unique_ptr<platform::WaylandDelivery> delivery =
        platform::WaylandDelivery::open(u"voxtrel-bench"_s, WaylandTestSession::socketPath());
    std::unique_ptr<PasteTargetProcess> target =
        std::make_unique<PasteTargetProcess>(QString(), PasteTargetProcess::Options{.onWayland = true});
};

Desktop &desktop()
{
    static Desktop shared;
    return shared;
}

bool ready(benchmark::State &state)
{
    Desktop &d = desktop();
    if (!WaylandTestSession::available() || !d.delivery || !d.delivery->clipboard || !d.delivery->pasteKeys
        || !d.delivery->workspace || !d.target->started()) {
        state.SkipWithError("no test Wayland desktop or paste target: run through bench/wayland-paste.sh");
        return false;
    }
    return true;
}

void reportLatencies(benchmark::State &state, std::vector<double> milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double share) { return milliseconds[size_t(share * double(milliseconds.size() - 1))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = milliseconds.back();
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
    WaylandDeliveryScene scene(*d.delivery);
    std::vector<double> latencies;
    int run = 0;
    for (auto _ : state) {
        const QString text = u"Voxtrel pasted this, run %1"_s.arg(++run);
        d.target->clear();
        scene.record();
        const auto start = std::chrono::steady_clock::now();
        scene.h.serverSends(done(text.toUtf8().constData()));
        const std::optional<double> latency = visibleAfter(*d.target, text, start);
        processEventsUntil([&] { return scene.h.m().phase() != DictationModel::Phase::finishing; });
        if (!latency || scene.h.m().indicator() != DictationIndicator::delivered) {
            state.SkipWithError(scene.h.m().status().toStdString().c_str());
            return;
        }
        state.SetIterationTime(*latency / 1000);
        latencies.push_back(*latency);
    }
    reportLatencies(state, latencies);
}

void virtualKeyboardControlVFloor(benchmark::State &state)
{
    if (!ready(state))
        return;
    Desktop &d = desktop();
    std::vector<double> latencies;
    int run = 0;
    for (auto _ : state) {
        const QString text = u"The virtual keyboard pasted this, run %1"_s.arg(++run);
        d.target->clear();
        if (!d.delivery->clipboard->writeText(text)) {
            state.SkipWithError("the compositor did not take the selection");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        d.delivery->pasteKeys->postPaste();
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
BENCHMARK(virtualKeyboardControlVFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(finalTextToVisibleText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(virtualKeyboardControlVFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(finalTextToVisibleText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

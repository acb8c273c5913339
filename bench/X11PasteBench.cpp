// How long a finished dictation takes to appear in another program: from the speech service's
// final text to the text visible in the paste-target program's line edit, through the model with
// the real X11 adapters and clipboard. Next to it, in the same run, the floor: the same XTest
// Ctrl+V posted directly into the same line edit with the text already on the clipboard. Both
// times end when the target reports its text change (its steady_clock, the same clock here).
// A third figure has another window in front when the final text comes, so the target must be
// activated first and the paste waits for it (at least one 25 ms poll and the 50 ms settle).
// bench/x11-paste.sh runs it on Xvfb with openbox.
#include "BenchFigures.h"
#include "PasteTargetProcess.h"
#include "X11DeliveryScene.h"
#include "X11RunningApplication.h"
#include "X11WindowInfo.h"

#include <QApplication>
#include <QClipboard>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {
struct Display
{
    QString name = qEnvironmentVariable("VOXTREL_TEST_DISPLAY");
    std::unique_ptr<platform::X11Connection> connection = platform::X11Connection::open(name);
    std::unique_ptr<PasteTargetProcess> target = std::make_unique<PasteTargetProcess>(name);
    std::unique_ptr<PasteTargetProcess> other;
};

Display &display()
{
    static Display shared;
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

// Runs the event loop until the target shows `text`; the time from `start` to that change.
std::optional<double> visibleAfter(PasteTargetProcess &target, const QString &text,
                                   std::chrono::steady_clock::time_point start)
{
    if (!target.waitForText(text, 5000))
        return std::nullopt;
    return bench::milliseconds(target.changedAt() - start);
}

bool ready(benchmark::State &state)
{
    Display &d = display();
    if (!d.connection || !d.target->started()) {
        state.SkipWithError("no test display or paste target: run through bench/x11-paste.sh");
        return false;
    }
    return true;
}

bool activate(platform::X11Connection &connection, xcb_window_t window)
{
    const std::optional<platform::X11WindowInfo> info = platform::X11WindowInfo::read(connection, window);
    if (!info || !platform::X11RunningApplication(connection, *info).activate())
        return false;
    return processEventsUntil([&] { return platform::X11WindowInfo::activeWindow(connection) == window; });
}

// With `otherInFront`, another program's window is active when the final text comes.
void finalTextToVisibleText(benchmark::State &state, bool otherInFront)
{
    if (!ready(state))
        return;
    Display &d = display();
    if (otherInFront && !d.other) {
        d.other = std::make_unique<PasteTargetProcess>(d.name, PasteTargetProcess::Options{.title = u"Other"_s});
        activate(*d.connection, d.target->windowId());
    }
    X11DeliveryScene scene(*d.connection);
    std::vector<double> latencies;
    int run = 0;
    for (auto _ : state) {
        const QString text = u"Voxtrel pasted this, run %1"_s.arg(++run);
        d.target->clear();
        scene.record();
        if (otherInFront && !activate(*d.connection, d.other->windowId())) {
            state.SkipWithError("the other window did not come to the front");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        scene.h.serverSends(done(text.toUtf8().constData()));
        const std::optional<double> latency = visibleAfter(*d.target, text, start);
        if (!latency || scene.h.m().indicator() != DictationIndicator::delivered) {
            state.SkipWithError(scene.h.m().status().toStdString().c_str());
            return;
        }
        state.SetIterationTime(*latency / 1000);
        latencies.push_back(*latency);
    }
    reportLatencies(state, latencies);
}

void fakeKey(platform::X11Connection &connection, uint8_t type, xcb_keysym_t keysym)
{
    const xcb_keycode_t keycode = connection.keyboardMap().keycodes(keysym).front();
    xcb_test_fake_input(connection.xcb(), type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void xtestControlVFloor(benchmark::State &state)
{
    if (!ready(state))
        return;
    Display &d = display();
    std::vector<double> latencies;
    int run = 0;
    for (auto _ : state) {
        const QString text = u"XTest pasted this, run %1"_s.arg(++run);
        d.target->clear();
        QGuiApplication::clipboard()->setText(text);
        const auto start = std::chrono::steady_clock::now();
        fakeKey(*d.connection, XCB_KEY_PRESS, XK_Control_L);
        fakeKey(*d.connection, XCB_KEY_PRESS, XK_v);
        fakeKey(*d.connection, XCB_KEY_RELEASE, XK_v);
        fakeKey(*d.connection, XCB_KEY_RELEASE, XK_Control_L);
        d.connection->flush();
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
BENCHMARK(xtestControlVFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(finalTextToVisibleText, targetInFront, false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(xtestControlVFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(finalTextToVisibleText, targetInFront, false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(finalTextToVisibleText, otherWindowInFront, true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}

int main(int argc, char **argv)
{
    const QByteArray name = qgetenv("VOXTREL_TEST_DISPLAY");
    qputenv("DISPLAY", name);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    display().other.reset();
    display().target.reset();
    benchmark::Shutdown();
    return 0;
}

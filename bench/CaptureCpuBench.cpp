// CPU used by the capture while it records the sound server's default source, with a consumer
// that takes every chunk as the sender does. bench/capture-cpu.sh runs it against a headless
// daemon next to parecord recording the same source.
#include "session/AudioCapture.h"
#include "PulseAudioInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>

namespace {

// Adds the user and system CPU time of the whole process, which includes the capture's own
// threads.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // For example, 1 s and 250000 µs give 1.25 seconds.
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Context switches of all this process's threads: how often it wakes up.
double processContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds voluntary and involuntary switches, summed over every thread of the process.
    return double(usage.ru_nvcsw + usage.ru_nivcsw);
}

void captureDefaultSource(benchmark::State &state)
{
    // The argument is in seconds: Arg(30) gives 30000 ms.
    const auto recordMilliseconds = int(state.range(0) * 1000);
    double cpuSeconds = 0, wallSeconds = 0, recordedSeconds = 0, switches = 0;
    // Each iteration overwrites the figures, so the counters report the last run; registration
    // asks for exactly one.
    for (auto _ : state) {
        AudioCapture capture(std::make_unique<platform::PulseAudioInput>());
        const double cpuBefore = processCpuSeconds();
        const double switchesBefore = processContextSwitches();
        QElapsedTimer wall;
        wall.start();
        auto started = capture.start();
        if (!started) {
            // If the capture fails to start, the benchmark is ended with the capture's error text.
            state.SkipWithError(started.error().description().toStdString().c_str());
            return;
        }
        auto stream = started.value();
        QObject context;
        qsizetype consumed = 0;
        // consume drains every chunk that is ready and then registers itself again for the next
        // time the stream is ready; the callbacks are tied to `context`.
        std::function<void()> consume = [&] {
            for (auto next = stream->take(); next.state == ChunkStream::Next::State::chunk; next = stream->take())
                consumed += next.chunk.size();
            stream->whenReady(&context, consume);
        };
        stream->whenReady(&context, consume);

        QEventLoop loop;
        // The event loop runs for the recording time so the capture's queued work and the
        // readiness callbacks are delivered.
        QTimer::singleShot(recordMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray recording = capture.stop();
        cpuSeconds = processCpuSeconds() - cpuBefore;
        switches = processContextSwitches() - switchesBefore;
        wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        // The recording's size in bytes divided by 32000: 960000 bytes gives 30.
        recordedSeconds = double(recording.size()) / 32000;
        // DoNotOptimize keeps the consumption loop from being optimised away.
        benchmark::DoNotOptimize(consumed);
    }
    state.counters["cpu_s"] = cpuSeconds;
    // For example, 0.6 CPU seconds over 30 wall seconds is 2 %.
    state.counters["cpu_percent"] = 100 * cpuSeconds / wallSeconds;
    state.counters["recorded_s"] = recordedSeconds;
    state.counters["wakeups_per_s"] = switches / wallSeconds;
}

} // namespace

// Registers a 30-second recording run once, timed by real time with the process's CPU time
// measured, and reported in seconds.
BENCHMARK(captureDefaultSource)
    ->Name("AudioCapture/DefaultSource/seconds")
    ->Arg(30)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // The application object must exist before the benchmarks run, because they use Qt's event
    // loop and timers.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

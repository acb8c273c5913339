// How long a dictation takes to start hearing the user: from the release of the right Super key
// (the default shortcut, typed with XTest) through the X11 shortcut adapters, the shortcut
// monitor and the session controller to the first microphone buffer handed to the capture by
// the PulseAudio input. The floors, interleaved with it round by round: `parecord` started on the
// same default source until its first bytes arrive, which is what a bare recording client of the
// sound server needs, once with the server's fragment size and once asking for 20 ms. The web
// socket is a stand-in that never opens: the capture does not wait for it.
// Needs an X server and a sound server: run through bench/headline.sh.
#include "BenchFigures.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "shell/DictationShortcutMonitor.h"

#include "ApplicationEventMonitor.h"
#include "PulseAudioInputFactory.h"
#include "SystemClock.h"
#include "TestDictationPlatform.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11HotKeyRegistration.h"
#include "X11LocalEventMonitor.h"
#include "X11RawEventMonitor.h"
#include "X11TestClient.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using SteadyClock = std::chrono::steady_clock;

namespace {
// The real PulseAudio input, noting when the first buffer of each recording arrives.
class FirstBufferTimer final : public platform::AudioInputFactory
{
public:
    std::unique_ptr<platform::AudioInput> createInput() override
    {
        return std::make_unique<TimedInput>(m_real.createInput(), m_firstBuffer);
    }

    // Forgets the first buffer of the last recording.
    void reset() { m_firstBuffer = SteadyClock::time_point::min().time_since_epoch().count(); }

    std::optional<SteadyClock::time_point> firstBuffer() const
    {
        const auto ticks = m_firstBuffer.load();
        if (ticks == SteadyClock::time_point::min().time_since_epoch().count())
            return std::nullopt;
        return SteadyClock::time_point(SteadyClock::duration(ticks));
    }

private:
    class TimedInput final : public platform::AudioInput
    {
    public:
        TimedInput(std::unique_ptr<platform::AudioInput> real, std::atomic<SteadyClock::rep> &firstBuffer)
            : m_real(std::move(real)), m_firstBuffer(firstBuffer)
        {
        }
        Result<platform::AudioFormat> format() override { return m_real->format(); }
        Result<void> start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure) override
        {
            return m_real->start(
                framesPerBuffer,
                [this, onBuffer = std::move(onBuffer)](const platform::AudioBuffer &buffer) {
                    auto unset = SteadyClock::time_point::min().time_since_epoch().count();
                    m_firstBuffer.compare_exchange_strong(unset, SteadyClock::now().time_since_epoch().count());
                    onBuffer(buffer);
                },
                std::move(onFailure));
        }
        void stop() override { m_real->stop(); }

    private:
        std::unique_ptr<platform::AudioInput> m_real;
        std::atomic<SteadyClock::rep> &m_firstBuffer;
    };

    platform::PulseAudioInputFactory m_real;
    std::atomic<SteadyClock::rep> m_firstBuffer = SteadyClock::time_point::min().time_since_epoch().count();
};

// Runs the event loop until `done` holds or `limit` has passed.
template<typename Condition>
void runUntil(Condition done, std::chrono::milliseconds limit)
{
    const SteadyClock::time_point end = SteadyClock::now() + limit;
    while (!done() && SteadyClock::now() < end) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void tapToFirstAudio(benchmark::State &state)
{
    const QString display = qEnvironmentVariable("VOXTREL_TEST_DISPLAY");
    std::unique_ptr<platform::X11Connection> connection = platform::X11Connection::open(display);
    if (!connection) {
        state.SkipWithError("no X server: run through bench/headline.sh");
        return;
    }
    platform::X11HotKeyRegistration hotKeys(*connection);
    platform::X11RawEventMonitor rawEvents(*connection);
    platform::ApplicationEventMonitor applicationEvents;
    platform::X11LocalEventMonitor localEvents(applicationEvents, rawEvents);
    platform::X11AccessibilityTrust trust(*connection);
    SystemClock clock;

    TestDictationPlatform fakes;
    FirstBufferTimer microphone;
    const DictationPlatform platform{fakes.microphone, fakes.workspace,  fakes.programActivation, fakes.clipboard,
                                     fakes.accessibility, fakes.pasteKeys, microphone,          fakes.webSockets,
                                     fakes.clock,       fakes.secrets,    fakes.browser,         fakes.saveDialog,
                                     fakes.blockingCalls};
    QTemporaryDir folder;
    QSettings settings(folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat);
    PreferenceStore preferences(settings);
    DictationModel model(platform, preferences,
                         {.persistPreferences = false,
                          .configuration = ServiceConfiguration::fromBuild(),
                          .restoreCredential = false,
                          .credentialLoader = {}});
    if (!model.useKeyForSession(u"xai-bench-key"_s)) {
        state.SkipWithError("the model refused the key");
        return;
    }
    DictationShortcutMonitor monitor({hotKeys, rawEvents, localEvents, trust, clock});
    QObject::connect(&monitor, &DictationShortcutMonitor::triggered, &model, &DictationModel::toggle);
    monitor.start(DictationShortcut::rightCommand);

    // The floor: a bare recording client of the same source until its first bytes, as it starts
    // by default (the server then picks its fragment size) or with `extra`; negative on failure.
    const auto parecordFirstBytes = [](const QStringList &extra) {
        QProcess recorder;
        const SteadyClock::time_point started = SteadyClock::now();
        recorder.start(u"parecord"_s, QStringList{u"--raw"_s, u"--device=@DEFAULT_SOURCE@"_s} + extra);
        const bool heard = recorder.waitForReadyRead(5000);
        const double elapsed = bench::milliseconds(SteadyClock::now() - started);
        recorder.kill();
        recorder.waitForFinished();
        return heard ? elapsed : -1.0;
    };

    X11TestClient user(display);
    std::vector<double> tapToAudio, parecord, parecordLowLatency;
    for (auto _ : state) {
        user.press(XK_Super_R);
        runUntil([] { return false; }, 5ms); // the press reaches the monitor
        microphone.reset();
        const SteadyClock::time_point released = SteadyClock::now();
        user.release(XK_Super_R);
        runUntil([&] { return microphone.firstBuffer().has_value(); }, 3s);
        const std::optional<SteadyClock::time_point> heard = microphone.firstBuffer();
        if (!heard) {
            state.SkipWithError(("no audio after the tap: " + model.status().toStdString()).c_str());
            break;
        }
        tapToAudio.push_back(bench::milliseconds(*heard - released));
        state.SetIterationTime(tapToAudio.back() / 1e3);
        model.cancel();
        runUntil([] { return false; }, 50ms);

        parecordLowLatency.push_back(parecordFirstBytes({u"--latency-msec=20"_s}));
        parecord.push_back(parecordFirstBytes({}));
        if (parecord.back() < 0 || parecordLowLatency.back() < 0) {
            state.SkipWithError("parecord gave no audio");
            break;
        }
    }
    monitor.stop();
    if (tapToAudio.empty() || parecord.empty())
        return;
    state.counters["tap_to_audio_median_ms"] = bench::median(tapToAudio);
    state.counters["parecord_median_ms"] = bench::median(parecord);
    state.counters["parecord_20ms_median_ms"] = bench::median(parecordLowLatency);
    state.counters["ratio_to_20ms"] = bench::median(tapToAudio) / std::max(bench::median(parecordLowLatency), 1e-3);
}
}

BENCHMARK(tapToFirstAudio)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The encoder's throughput for the usual microphone format (48 kHz stereo float32 in buffers of
// 4096 frames) as a multiple of real time on one core, beside libsoxr resampling the same data
// on its own (the floor): same quality, same buffers, float32 out, nothing else.
#include "PCMEncoder.h"

#include <benchmark/benchmark.h>

#include <soxr.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double rate = 48000;
constexpr int channels = 2;
constexpr qsizetype framesPerBuffer = 4096;
constexpr double seconds = 10;
constexpr auto frames = qsizetype(rate * seconds);

// Speech-like test material: a few tones with some noise, different in the two channels.
const std::vector<float> &microphone()
{
    static const std::vector<float> samples = [] {
        std::vector<float> out(size_t(frames * channels));
        unsigned noise = 12345;
        for (qsizetype i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            noise = noise * 1103515245u + 12345u;
            const double hiss = (double(noise >> 16) / 32768.0 - 1.0) * 0.02;
            const double voice = 0.3 * std::sin(2 * std::numbers::pi * 180 * t)
                                 + 0.1 * std::sin(2 * std::numbers::pi * 1230 * t);
            out[size_t(2 * i)] = float(voice + hiss);
            out[size_t(2 * i + 1)] = float(0.8 * voice - hiss);
        }
        return out;
    }();
    return samples;
}

void reportRealTime(benchmark::State &state)
{
    // Audio seconds per CPU second: the multiple of real time on one core.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void encoder(benchmark::State &state)
{
    const auto &input = microphone();
    for (auto _ : state) {
        auto pcmEncoder = PCMEncoder::create(AudioFormat{rate, channels, AudioFormat::SampleType::float32});
        qsizetype bytes = 0;
        for (qsizetype offset = 0; offset < frames; offset += framesPerBuffer) {
            auto encoded = pcmEncoder->encode(input.data() + offset * channels, std::min(framesPerBuffer, frames - offset));
            bytes += encoded.value().data.size();
            benchmark::DoNotOptimize(encoded.value().level);
        }
        bytes += pcmEncoder->finish().value().size();
        benchmark::DoNotOptimize(bytes);
    }
    reportRealTime(state);
}

// libsoxr alone on the same data: `outputChannels` 2 resamples both channels as they come (the
// floor); 1 resamples a mono mix, as the encoder does internally, to show where the time goes.
void soxrResample(benchmark::State &state)
{
    const auto &input = microphone();
    const auto soxrChannels = unsigned(state.range(0));
    std::vector<float> mono;
    if (soxrChannels == 1) {
        mono.resize(size_t(frames));
        for (qsizetype i = 0; i < frames; ++i)
            mono[size_t(i)] = (input[size_t(2 * i)] + input[size_t(2 * i + 1)]) * 0.5f;
    }
    const float *source = soxrChannels == 1 ? mono.data() : input.data();
    std::vector<float> output(size_t(framesPerBuffer) * soxrChannels);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    for (auto _ : state) {
        soxr_t resampler = soxr_create(rate, 16000, soxrChannels, nullptr, &io, &quality, &runtime);
        size_t produced = 0, total = 0;
        for (qsizetype offset = 0; offset < frames; offset += framesPerBuffer) {
            const auto count = size_t(std::min(framesPerBuffer, frames - offset));
            soxr_process(resampler, source + offset * soxrChannels, count, nullptr, output.data(),
                         output.size() / soxrChannels, &produced);
            total += produced;
        }
        do {
            soxr_process(resampler, nullptr, 0, nullptr, output.data(), output.size() / soxrChannels, &produced);
            total += produced;
        } while (produced > 0);
        soxr_delete(resampler);
        benchmark::DoNotOptimize(total);
    }
    reportRealTime(state);
}

} // namespace

BENCHMARK(encoder)->Name("PCMEncoder/48kHzStereoFloat32")->Unit(benchmark::kMillisecond);
BENCHMARK(soxrResample)->Name("SoxrFloor/48kHzStereoFloat32")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(soxrResample)->Name("SoxrMonoMix/48kHzStereoFloat32")->Arg(1)->Unit(benchmark::kMillisecond);

/*
 * Synthetic float signals for feeding audio code, conversions to integer PCM, and measurements on
 * 16-bit little-endian PCM read back as doubles. pcmSamples bridges raw bytes to the measurements.
 * The measurements cover level (rms, peak), presence of one frequency (Goertzel), pitch (zero
 * crossings), where sound lies (loudSpan) and similarity to a reference (bestCorrelation).
 */
#include "AudioSignals.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AudioSignals {

// Time counts from firstFrame + i, so a call with firstFrame 480 continues exactly where a
// 480-frame call from zero stopped, with no phase jump. Each frame's value is copied into every
// channel.
std::vector<float> sine(double frequency, double amplitude, double sampleRate, qsizetype frames,
                        int channels, qsizetype firstFrame)
{
    std::vector<float> samples(size_t(frames * channels));
    for (qsizetype i = 0; i < frames; ++i) {
        const double t = double(firstFrame + i) / sampleRate;
        const auto value = float(amplitude * std::sin(2 * std::numbers::pi * frequency * t));
        std::fill_n(samples.begin() + i * channels, channels, value);
    }
    return samples;
}

// The phase is the fraction of a period reached. At 1000 Hz and 48000 Hz, phase is i / 48, so
// frames 0 to 23 are +amplitude and 24 to 47 are -amplitude.
std::vector<float> square(double frequency, double amplitude, double sampleRate, qsizetype frames,
                          int channels)
{
    std::vector<float> samples(size_t(frames * channels));
    for (qsizetype i = 0; i < frames; ++i) {
        const double phase = std::fmod(double(i) * frequency / sampleRate, 1.0);
        const auto value = float(phase < 0.5 ? amplitude : -amplitude);
        std::fill_n(samples.begin() + i * channels, channels, value);
    }
    return samples;
}

// Full scale is 32768, so 1.0 rounds to 32768 and is clamped to 32767, while -1.0 maps to -32768.
std::vector<std::int16_t> toInt16(const std::vector<float> &samples)
{
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float s) {
        return std::int16_t(std::clamp(std::lround(double(s) * 32768.0), -32768L, 32767L));
    });
    return out;
}

// Same scaling with 2^31, clamped to the int32 range.
std::vector<std::int32_t> toInt32(const std::vector<float> &samples)
{
    std::vector<std::int32_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float s) {
        return std::int32_t(std::clamp(std::llround(double(s) * 2147483648.0), -2147483648LL, 2147483647LL));
    });
    return out;
}

// An odd trailing byte is ignored. Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just
// under 1.0.
std::vector<double> pcmSamples(const QByteArray &pcm)
{
    std::vector<double> samples(size_t(pcm.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
    return samples;
}

// Empty input gives 0 rather than dividing by zero.
double rms(const std::vector<double> &samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (double s : samples)
        sum += s * s;
    return std::sqrt(sum / double(samples.size()));
}

double peak(const std::vector<double> &samples)
{
    double highest = 0;
    for (double s : samples)
        highest = std::max(highest, std::abs(s));
    return highest;
}

// Goertzel recurrence s = x + c * s1 - s2, with power taken from the last two states. Dividing by
// N squared keeps the result independent of length: a sine of amplitude A with a whole number of
// cycles at `frequency` gives about A * A / 4.
double tonePower(const std::vector<double> &samples, double frequency, double sampleRate)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0, beforePrevious = 0;
    for (double s : samples) {
        const double current = s + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious
                         - coefficient * previous * beforePrevious;
    return power / double(samples.size() * samples.size());
}

// The first rising crossing only marks the start, and each later one completes a cycle. For
// example, 1000 Hz at 48000 Hz crosses every 48 samples, so 10 cycles over 480 samples give 10 *
// 48000 / 480 = 1000. Fewer than two crossings give 0.
double zeroCrossingFrequency(const std::vector<double> &samples, double sampleRate)
{
    qsizetype first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = qsizetype(i);
            else
                ++crossings;
            last = qsizetype(i);
        }
    }
    if (crossings == 0)
        return 0;
    return double(crossings) * sampleRate / double(last - first);
}

// A sample counts as loud only when strictly above the threshold. With none, first stays -1 and
// the span's length is 0.
Span loudSpan(const std::vector<double> &samples, double threshold)
{
    Span span;
    for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
        if (std::abs(samples[size_t(i)]) > threshold) {
            if (span.first < 0)
                span.first = i;
            span.last = i;
        }
    }
    return span;
}

// For each shift, `a` is read from aStart + shift against `b` from bStart. Indices outside the
// data are skipped, so the overlap shrinks near the edges. Each shift scores its cosine similarity
// in -1…1. A shift where either side has no energy is not scored, and if none is scored the result
// stays -1.
double bestCorrelation(const std::vector<double> &a, qsizetype aStart, const std::vector<double> &b,
                       qsizetype bStart, qsizetype length, qsizetype maxShift)
{
    double best = -1;
    for (qsizetype shift = -maxShift; shift <= maxShift; ++shift) {
        double dot = 0, normA = 0, normB = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const qsizetype ai = aStart + shift + i, bi = bStart + i;
            if (ai < 0 || ai >= qsizetype(a.size()) || bi >= qsizetype(b.size()))
                continue;
            dot += a[size_t(ai)] * b[size_t(bi)];
            normA += a[size_t(ai)] * a[size_t(ai)];
            normB += b[size_t(bi)] * b[size_t(bi)];
        }
        if (normA > 0 && normB > 0)
            best = std::max(best, dot / std::sqrt(normA * normB));
    }
    return best;
}

}

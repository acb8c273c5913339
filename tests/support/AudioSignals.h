#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// Synthetic input signals and measurements on 16-bit PCM for the audio tests.
namespace AudioSignals {

// `frames` interleaved frames of a sine with the same value in every channel.
std::vector<float> sine(double frequency, double amplitude, double sampleRate, qsizetype frames,
                        int channels = 1, qsizetype firstFrame = 0);
// A square wave switching between +amplitude and -amplitude.
std::vector<float> square(double frequency, double amplitude, double sampleRate, qsizetype frames,
                          int channels = 1);

std::vector<std::int16_t> toInt16(const std::vector<float> &samples);
std::vector<std::int32_t> toInt32(const std::vector<float> &samples);

// Little-endian signed 16-bit samples, as floats on the -1…1 scale.
std::vector<double> pcmSamples(const QByteArray &pcm);
double rms(const std::vector<double> &samples);
double peak(const std::vector<double> &samples);
// Power of `frequency` in `samples` (Goertzel), normalised by the sample count.
double tonePower(const std::vector<double> &samples, double frequency, double sampleRate);
// Frequency estimated from the number of rising zero crossings.
double zeroCrossingFrequency(const std::vector<double> &samples, double sampleRate);

// Sample indices of a stretch of sound, both included; empty when `first` is negative.
struct Span
{
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype length() const { return first < 0 ? 0 : last - first + 1; }
};
// From the first to the last sample louder than `threshold`.
Span loudSpan(const std::vector<double> &samples, double threshold);
// The best normalised correlation of `b` against `a`, over shifts of up to `maxShift` samples
// around their aligned starts.
double bestCorrelation(const std::vector<double> &a, qsizetype aStart, const std::vector<double> &b,
                       qsizetype bStart, qsizetype length, qsizetype maxShift);

}

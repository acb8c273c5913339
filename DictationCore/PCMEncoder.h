#pragma once

#include "AudioFormat.h"
#include "Result.h"

#include <QByteArray>

#include <memory>
#include <vector>

struct soxr;

// Converts captured audio, one buffer at a time, into 16 kHz mono signed 16-bit little-endian
// PCM and measures the level of what it produced. The resampler keeps its state between
// buffers, so consecutive buffers join without gaps; finish() drains what it still holds.
// One encoder per recording; not safe for concurrent use.
class PCMEncoder
{
public:
    static constexpr double targetSampleRate = 16000;
    static constexpr qsizetype bytesPerFrame = 2;
    // Room for samples the resampler releases late.
    static constexpr qsizetype headroomFrames = 64;
    static constexpr qsizetype drainBlockFrames = 4096;
    static constexpr int maxDrainBlocks = 8;

    struct Encoded
    {
        QByteArray data;
        float level = 0;
    };

    // No encoder for a sample rate that is not greater than 0, no channels, or a format the
    // resampler cannot convert.
    static std::unique_ptr<PCMEncoder> create(const AudioFormat &source);
    ~PCMEncoder();

    PCMEncoder(const PCMEncoder &) = delete;
    PCMEncoder &operator=(const PCMEncoder &) = delete;

    const AudioFormat &source() const { return m_source; }

    // Converts `frameCount` interleaved frames in the source format.
    Result<Encoded> encode(const void *frames, qsizetype frameCount);
    // The samples still held by the resampler; called once, after the last encode().
    Result<QByteArray> finish();

private:
    struct ConverterDeleter
    {
        void operator()(soxr *converter) const;
    };

    PCMEncoder(const AudioFormat &source, soxr *converter);
    const void *monoInput(const void *frames, qsizetype frameCount);
    Result<qsizetype> convert(const void *input, qsizetype inputFrames, char *output,
                              qsizetype capacity);

    const AudioFormat m_source;
    std::unique_ptr<soxr, ConverterDeleter> m_converter;
    std::vector<float> m_mixed; // reused between buffers, so the audio path allocates only its output
};

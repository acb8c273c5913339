/*
 * Turns interleaved capture buffers into 16-bit mono PCM at the target rate through a one-channel
 * soxr resampler built by create(). encode() sizes its output from the rate ratio plus headroom
 * and mixes several channels down to float mono in the reused m_mixed buffer. It then runs the
 * resampler, measures the level of the produced samples, and swaps bytes to little-endian last.
 * finish() feeds the resampler a null input in fixed blocks until a block comes back short. The
 * source format is fixed at creation, and the resampler's state carries over between calls.
 */
#include "PCMEncoder.h"

#include <QtEndian>

#include <soxr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// soxr stalls on infinite or extreme ratios; no input device comes near these bounds.
constexpr double minSampleRate = 1;
constexpr double maxSampleRate = 10'000'000;
// Larger single outputs are refused before anything is allocated.
constexpr qsizetype maxOutputFrames = qsizetype(1) << 28;

Error bufferError()
{
    return Error::platform(u"Ondrel.Audio"_s, 1, u"Couldn’t create the audio buffer."_s);
}

Error converterError(soxr_error_t error)
{
    return Error::platform(u"soxr"_s, 0, QString::fromUtf8(error));
}

std::optional<soxr_datatype_t> soxrType(AudioFormat::SampleType type)
{
    switch (type) {
    case AudioFormat::SampleType::float32: return SOXR_FLOAT32_I;
    case AudioFormat::SampleType::int16: return SOXR_INT16_I;
    case AudioFormat::SampleType::int32: return SOXR_INT32_I;
    }
    return std::nullopt;
}

// Averages the channels of each frame into one float sample on the -1…1 scale.
template<typename Sample>
void mixDown(const void *frames, qsizetype frameCount, int channels, float fullScale, float *mono)
{
    const auto *samples = static_cast<const Sample *>(frames);
    // Dividing by full scale times channel count turns the sum into a mean on -1…1; e.g. int16
    // stereo samples 16384 and 0 give (16384 + 0) / (32768 × 2) = 0.25.
    const float gain = 1.0f / (fullScale * float(channels));
    // Stereo skips the inner channel loop but computes the same mean as the general path below.
    if (channels == 2) {
        for (qsizetype i = 0; i < frameCount; ++i)
            mono[i] = (float(samples[2 * i]) + float(samples[2 * i + 1])) * gain;
        return;
    }
    for (qsizetype i = 0; i < frameCount; ++i) {
        const Sample *frame = samples + i * channels;
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += float(frame[channel]);
        mono[i] = sum * gain;
    }
}

// 5 × the root mean square on the scale where 32768 is full scale, capped at 1.
float levelOf(const qint16 *samples, qsizetype count)
{
    qint64 sumOfSquares = 0;
    for (qsizetype i = 0; i < count; ++i)
        sumOfSquares += qint32(samples[i]) * qint32(samples[i]);
    // count is never 0 here, because encode() returns before this when nothing was produced.
    // Example: a constant 3277 gives rms ≈ 0.1 and level 0.5; any rms of 0.2 or more is capped at
    // 1.
    const double rms = std::sqrt(double(sumOfSquares) / double(count)) / 32768.0;
    return float(std::min(1.0, 5.0 * rms));
}

void toLittleEndian(char *samples, qsizetype count)
{
    // Only big-endian hosts swap, in place; encode() measures the level before this so it reads
    // native samples.
    if constexpr (std::endian::native != std::endian::little)
        qToLittleEndian<qint16>(samples, count, samples);
}

} // namespace

void PCMEncoder::ConverterDeleter::operator()(soxr *converter) const
{
    soxr_delete(converter);
}

std::unique_ptr<PCMEncoder> PCMEncoder::create(const AudioFormat &source)
{
    // Written as a negated in-range test so that a NaN sample rate also fails.
    if (!(source.sampleRate >= minSampleRate && source.sampleRate <= maxSampleRate)
        || source.channelCount <= 0)
        return nullptr;
    const auto sourceType = soxrType(source.sampleType);
    if (!sourceType)
        return nullptr;

    // Several channels are mixed to float mono first, so the resampler works on one channel only.
    soxr_io_spec_t io = soxr_io_spec(source.channelCount == 1 ? *sourceType : SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags = SOXR_NO_DITHER; // silence stays exact silence, and equal input gives equal output
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1); // the audio thread only
    soxr_error_t error = nullptr;
    // One channel in at the source rate, target rate out; for mono input io keeps the source's own
    // sample type, so those buffers reach soxr without a copy.
    soxr_t converter = soxr_create(source.sampleRate, targetSampleRate, 1, &error, &io, &quality, &runtime);
    // A missing converter and a reported error both count as failure, and whatever converter came
    // back is released before returning.
    if (!converter || error) {
        soxr_delete(converter);
        return nullptr;
    }
    // The constructor is private, so create() is the only way to get an encoder, and each encoder
    // holds the converter it just built.
    return std::unique_ptr<PCMEncoder>(new PCMEncoder(source, converter));
}

PCMEncoder::PCMEncoder(const AudioFormat &source, soxr *converter)
    : m_source(source), m_converter(converter)
{
}

PCMEncoder::~PCMEncoder() = default;

Result<PCMEncoder::Encoded> PCMEncoder::encode(const void *frames, qsizetype frameCount)
{
    if (!frames)
        frameCount = 0;
    frameCount = std::max<qsizetype>(frameCount, 0);
    // A null buffer is treated as empty and negative counts clamp to 0. Example: 480 frames at 48
    // kHz need ceil(480 × 16000 / 48000) = 160 frames plus 64 headroom, so 224 frames or 448
    // bytes.
    const double wanted = std::ceil(double(frameCount) * targetSampleRate / m_source.sampleRate) + headroomFrames;
    // The negated comparison also rejects a non-finite value before it is converted to an integer.
    if (!(wanted <= double(maxOutputFrames)))
        return bufferError();
    const auto capacity = qsizetype(wanted);

    QByteArray data;
    const void *input = nullptr;
    // Both the output and the mixing buffer may throw bad_alloc; either one becomes the same
    // buffer error instead of an exception.
    try {
        data = QByteArray(capacity * bytesPerFrame, Qt::Uninitialized);
        input = monoInput(frames, frameCount);
    } catch (const std::bad_alloc &) {
        return bufferError();
    }

    const auto produced = convert(input, frameCount, data.data(), capacity);
    if (!produced)
        return produced.error();
    // Resampler latency can make early calls produce nothing; they return an empty Encoded with
    // level 0.
    if (produced.value() == 0)
        return Encoded{};
    data.resize(produced.value() * bytesPerFrame);
    const float level = levelOf(reinterpret_cast<const qint16 *>(data.constData()), produced.value());
    toLittleEndian(data.data(), produced.value());
    return Encoded{data, level};
}

Result<QByteArray> PCMEncoder::finish()
{
    QByteArray tail;
    // At most maxDrainBlocks × drainBlockFrames = 8 × 4096 = 32768 frames are drained; anything
    // beyond that stays in the resampler.
    for (int run = 0; run < maxDrainBlocks; ++run) {
        const qsizetype start = tail.size();
        try {
            tail.resize(start + drainBlockFrames * bytesPerFrame);
        } catch (const std::bad_alloc &) {
            return bufferError();
        }
        // A null input tells soxr that the input has ended, so it releases the samples it still
        // buffers.
        const auto produced = convert(nullptr, 0, tail.data() + start, drainBlockFrames);
        if (!produced)
            return produced.error();
        tail.resize(start + produced.value() * bytesPerFrame);
        // A block that is not full means the resampler has released everything.
        if (produced.value() < drainBlockFrames)
            break;
    }
    toLittleEndian(tail.data(), tail.size() / bytesPerFrame);
    return tail;
}

const void *PCMEncoder::monoInput(const void *frames, qsizetype frameCount)
{
    // A null input would tell the resampler that the recording has ended.
    static const float nothing = 0;
    // A zero-length call still passes a non-null pointer, so an empty buffer is not read as the
    // end of input.
    if (frameCount == 0)
        return &nothing;
    if (m_source.channelCount == 1)
        return frames;

    // m_mixed only grows, so once the largest buffer has been seen, mixing allocates nothing more;
    // resize may throw bad_alloc, which encode() catches.
    if (qsizetype(m_mixed.size()) < frameCount)
        m_mixed.resize(frameCount);
    const int channels = m_source.channelCount;
    switch (m_source.sampleType) {
    case AudioFormat::SampleType::float32:
        mixDown<float>(frames, frameCount, channels, 1.0f, m_mixed.data());
        break;
    case AudioFormat::SampleType::int16:
        mixDown<qint16>(frames, frameCount, channels, 32768.0f, m_mixed.data());
        break;
    case AudioFormat::SampleType::int32:
        // int32 full scale is 2^31, so the most negative sample maps exactly to -1.
        mixDown<qint32>(frames, frameCount, channels, 2147483648.0f, m_mixed.data());
        break;
    }
    return m_mixed.data();
}

Result<qsizetype> PCMEncoder::convert(const void *input, qsizetype inputFrames, char *output, qsizetype capacity)
{
    // Without `idone` the resampler takes the whole input; what does not fit into `capacity`
    // stays inside it for the next call.
    size_t produced = 0;
    // With null for idone, soxr consumes all the input and keeps what exceeds capacity; produced
    // counts the output frames written.
    const soxr_error_t error = soxr_process(m_converter.get(), input, size_t(inputFrames), nullptr,
                                            output, size_t(capacity), &produced);
    if (error)
        return converterError(error);
    return qsizetype(produced);
}

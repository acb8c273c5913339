/*
 * Tests PCMEncoder, which turns interleaved float32, int16 or int32 audio at any usable rate and
 * channel count into 16 kHz 16-bit PCM plus one level per buffer. The convert helper creates an
 * encoder and calls encode() for successive slices of frames. It collects the bytes, frame count
 * and level of each call, then calls finish() once to take the samples the resampler still holds.
 * The tests compare these results with expectations about level, frequency, duration, channel
 * averaging, buffer joins, per-call capacity, creation failures and the allocation error.
 */
#include "AudioSignals.h"
#include "PCMEncoder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using SampleType = AudioFormat::SampleType;

namespace {

struct Conversion
{
    QByteArray pcm;                  // every encode() result and then the finish() tail
    std::vector<qsizetype> callFrames; // frames returned by each encode()
    // These are the levels returned by each encode() call, in call order; the tests expect every
    // value to lie between 0 and 1.
    std::vector<float> levels;
    // This counts the frames in the finish() tail at two bytes each.
    qsizetype tailFrames = 0;
};

// Feeds `samples` to a fresh encoder in buffers of `framesPerBuffer` frames, then drains it.
template<typename Sample>
Conversion convert(const AudioFormat &format, const std::vector<Sample> &samples, qsizetype framesPerBuffer)
{
    Conversion conversion;
    auto encoder = PCMEncoder::create(format);
    if (!encoder) {
        ADD_FAILURE() << "no encoder";
        return conversion;
    }
    // Integer division means a trailing partial frame is never fed. The last slice may be shorter
    // than framesPerBuffer: for example, 100 frames in buffers of 37 give slices of 37, 37 and 26.
    const qsizetype frames = qsizetype(samples.size()) / format.channelCount;
    for (qsizetype offset = 0; offset < frames; offset += framesPerBuffer) {
        const qsizetype count = std::min(framesPerBuffer, frames - offset);
        // The pointer advances by whole frames, so each call starts on the first channel of a
        // frame.
        auto encoded = encoder->encode(samples.data() + offset * format.channelCount, count);
        if (!encoded) {
            ADD_FAILURE() << encoded.error().description().toStdString();
            return conversion;
        }
        conversion.pcm += encoded.value().data;
        // The frame count assumes two bytes per output frame.
        conversion.callFrames.push_back(encoded.value().data.size() / 2);
        conversion.levels.push_back(encoded.value().level);
    }
    auto tail = encoder->finish();
    if (!tail) {
        ADD_FAILURE() << tail.error().description().toStdString();
        return conversion;
    }
    conversion.pcm += tail.value();
    conversion.tailFrames = tail.value().size() / 2;
    return conversion;
}

AudioFormat format(double rate, int channels, SampleType type = SampleType::float32)
{
    return AudioFormat{rate, channels, type};
}

} // namespace

TEST(PCMEncoder, LevelIsFiveTimesTheRootMeanSquareCappedAtOne)
{
    // A sine whose peak is √2 × r has a root mean square of r, so these amplitudes give the rms
    // named in each case.
    const double rmsToSineAmplitude = std::sqrt(2.0);
    struct Case
    {
        const char *name;
        AudioFormat source;
        std::vector<float> signal;
        float expected;
        float tolerance;
    };
    // Worked levels: rms 0.1 × 5 = 0.5. Rms 0.3 × 5 = 1.5, which is capped to 1. A full-scale
    // square has rms 1, which gives 5 before the cap. The sine cases get a wider tolerance than
    // the squares.
    const Case cases[] = {
        {"silence", format(48000, 2), AudioSignals::sine(1000, 0, 48000, 32768, 2), 0, 0},
        {"full-scale square", format(16000, 1), AudioSignals::square(250, 1, 16000, 32768), 1, 0},
        {"full-scale square, resampled", format(48000, 2), AudioSignals::square(250, 1, 48000, 32768, 2), 1, 0},
        {"square of rms 0.1", format(16000, 1), AudioSignals::square(250, 0.1, 16000, 32768), 0.5f, 0.001f},
        {"sine of rms 0.1", format(48000, 2), AudioSignals::sine(1000, 0.1 * rmsToSineAmplitude, 48000, 32768, 2), 0.5f, 0.005f},
        {"sine of rms 0.3", format(44100, 1), AudioSignals::sine(1000, 0.3 * rmsToSineAmplitude, 44100, 32768), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto conversion = convert(c.source, c.signal, 4096);
        ASSERT_FALSE(conversion.levels.empty());
        // The last buffer is well past the onset, so its level is the signal's steady level.
        EXPECT_NEAR(conversion.levels.back(), c.expected, c.tolerance);
        for (float level : conversion.levels) {
            EXPECT_GE(level, 0.0f);
            EXPECT_LE(level, 1.0f);
        }
    }
}

TEST(PCMEncoder, ZeroFramesGiveEmptyDataAndLevelZero)
{
    auto encoder = PCMEncoder::create(format(48000, 2));
    ASSERT_TRUE(encoder);
    const float samples[2] = {0.5f, 0.5f};
    // A real pointer and nullptr are both passed with zero frames, so encode() must not read data
    // when the count is zero.
    for (const void *data : {static_cast<const void *>(samples), static_cast<const void *>(nullptr)}) {
        auto encoded = encoder->encode(data, 0);
        ASSERT_TRUE(encoded);
        EXPECT_TRUE(encoded.value().data.isEmpty());
        EXPECT_EQ(encoded.value().level, 0.0f);
    }
}

TEST(PCMEncoder, ToneKeepsItsFrequencyAndTheRecordingItsDuration)
{
    struct Case
    {
        double rate;
        int channels;
    };
    const double seconds = 2;
    for (const Case c : {Case{48000, 2}, Case{44100, 2}, Case{8000, 1}, Case{22050, 1}, Case{16000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const auto frames = qsizetype(c.rate * seconds);
        const auto conversion = convert(format(c.rate, c.channels), AudioSignals::sine(1000, 0.5, c.rate, frames, c.channels), 4096);

        // One continuous 16 kHz signal as long as the input, to within a sample.
        const auto samples = AudioSignals::pcmSamples(conversion.pcm);
        // Duration is checked on the joined output, so encode() and finish() together must give
        // two seconds at 16 kHz, which is 32000 samples, within one sample.
        EXPECT_NEAR(double(samples.size()), seconds * 16000, 1.0);

        // Each buffer's output stays within ceil(frames × 16000 / rate) + 64.
        const auto capacity = qsizetype(std::ceil(4096 * 16000 / c.rate)) + 64;
        for (qsizetype produced : conversion.callFrames)
            EXPECT_LE(produced, capacity);

        // Cutting 200 samples at each end skips the onset and the drained tail before frequency,
        // tone purity and rms are measured.
        const std::vector<double> steady(samples.begin() + 200, samples.end() - 200);
        EXPECT_NEAR(AudioSignals::zeroCrossingFrequency(steady, 16000), 1000, 0.5);
        const double tone = AudioSignals::tonePower(steady, 1000, 16000);
        // The 1 kHz tone must carry more than a thousand times the power found at each other probe
        // frequency.
        for (double other : {250.0, 500.0, 1500.0, 2000.0, 3000.0, 5000.0})
            EXPECT_GT(tone, 1000 * AudioSignals::tonePower(steady, other, 16000)) << other << " Hz";
        // A sine of amplitude 0.5 has rms 0.5/√2 ≈ 0.354, so this checks that the encoder keeps
        // the amplitude.
        EXPECT_NEAR(AudioSignals::rms(steady), 0.5 / std::sqrt(2.0), 0.005);
    }
}

TEST(PCMEncoder, BuffersJoinAsIfConvertedInOnePiece)
{
    const auto signal = AudioSignals::sine(440, 0.6, 48000, 3 * 48000, 2);
    // A single call over all three seconds is the reference; 37 frames per buffer splits the
    // signal into many uneven slices.
    const auto whole = convert(format(48000, 2), signal, 3 * 48000);
    for (qsizetype framesPerBuffer : {4096, 1000, 37}) {
        SCOPED_TRACE(framesPerBuffer);
        const auto pieces = convert(format(48000, 2), signal, framesPerBuffer);
        EXPECT_EQ(pieces.pcm, whole.pcm);
    }
}

TEST(PCMEncoder, OutputPerBufferIsBoundedByTheCapacityRule)
{
    // 4096 frames at 48 kHz: ceil(1365.33) + 64 = 1430 frames. The resampler's backlog after the
    // first buffer fills that capacity; the rest arrives with later buffers.
    const auto conversion = convert(format(48000, 1), AudioSignals::sine(1000, 0.5, 48000, 20 * 4096), 4096);
    ASSERT_FALSE(conversion.callFrames.empty());
    // The largest single-call output equals the capacity exactly, which shows the limit is
    // actually reached, not merely respected.
    EXPECT_EQ(*std::max_element(conversion.callFrames.begin(), conversion.callFrames.end()), 1430);
    EXPECT_LT(conversion.callFrames.front(), 1366); // the resampler holds samples back at first
}

TEST(PCMEncoder, IntegerSamplesConvertLikeFloatSamples)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const auto signal = AudioSignals::sine(1000, 0.5, 48000, 48000, channels);
        const auto expected = AudioSignals::pcmSamples(convert(format(48000, channels), signal, 4096).pcm);
        const auto fromInt16 = AudioSignals::pcmSamples(
            convert(format(48000, channels, SampleType::int16), AudioSignals::toInt16(signal), 4096).pcm);
        const auto fromInt32 = AudioSignals::pcmSamples(
            convert(format(48000, channels, SampleType::int32), AudioSignals::toInt32(signal), 4096).pcm);
        ASSERT_EQ(fromInt16.size(), expected.size());
        ASSERT_EQ(fromInt32.size(), expected.size());
        ASSERT_GT(AudioSignals::rms(expected), 0.3);
        for (size_t i = 0; i < expected.size(); ++i) {
            // The tolerance of 1.5/32768 allows about one and a half 16-bit quantization steps
            // between integer and float input.
            ASSERT_NEAR(fromInt16[i], expected[i], 1.5 / 32768) << i;
            ASSERT_NEAR(fromInt32[i], expected[i], 1.5 / 32768) << i;
        }
    }
}

TEST(PCMEncoder, ChannelsAreAveraged)
{
    const qsizetype frames = 48000;
    const auto tone = AudioSignals::sine(1000, 0.4, 48000, frames);
    // In opposite the right channel is inverted, so the channel average is zero. In oneSided the
    // right channel is silent, so the average is half the tone.
    std::vector<float> opposite(2 * frames), oneSided(2 * frames);
    for (qsizetype i = 0; i < frames; ++i) {
        opposite[2 * i] = tone[i];
        opposite[2 * i + 1] = -tone[i];
        oneSided[2 * i] = tone[i];
    }

    const auto cancelled = convert(format(48000, 2), opposite, 4096);
    EXPECT_EQ(AudioSignals::peak(AudioSignals::pcmSamples(cancelled.pcm)), 0.0);
    EXPECT_EQ(cancelled.levels.back(), 0.0f);

    const auto halved = AudioSignals::pcmSamples(convert(format(48000, 2), oneSided, 4096).pcm);
    const std::vector<double> steady(halved.begin() + 200, halved.end() - 200);
    // Half of amplitude 0.4 is 0.2, whose rms is 0.2/√2 ≈ 0.141.
    EXPECT_NEAR(AudioSignals::rms(steady), 0.2 / std::sqrt(2.0), 0.002);
}

TEST(PCMEncoder, CreationFailsForUnusableFormats)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // These formats have rates that are zero, negative, NaN, infinite or 1e20, or channel counts
    // that are zero or negative; create() must return null for each.
    for (const AudioFormat &source : {format(0, 1), format(-48000, 2), format(nan, 1), format(infinity, 1),
                                       format(1e20, 1), format(48000, 0), format(48000, -2)}) {
        SCOPED_TRACE(testing::Message() << source.sampleRate << " Hz, " << source.channelCount << " channels");
        EXPECT_EQ(PCMEncoder::create(source), nullptr);
    }
    for (const AudioFormat &source : {format(48000, 2), format(8000, 1, SampleType::int16),
                                       format(44100, 6, SampleType::int32), format(192000, 1)}) {
        SCOPED_TRACE(testing::Message() << source.sampleRate << " Hz, " << source.channelCount << " channels");
        auto encoder = PCMEncoder::create(source);
        ASSERT_NE(encoder, nullptr);
        // A created encoder reports the exact format it was given, including the sample type.
        EXPECT_EQ(encoder->source(), source);
    }
}

TEST(PCMEncoder, FinishOnAnEmptyEncoderGivesNothing)
{
    auto encoder = PCMEncoder::create(format(48000, 2));
    ASSERT_TRUE(encoder);
    auto tail = encoder->finish();
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail.value().isEmpty());
}

TEST(PCMEncoder, FinishReleasesTheHeldSamplesAndAtMostEightBlocks)
{
    // At 48 kHz the resampler holds a few hundred output samples back.
    const auto usual = convert(format(48000, 2), AudioSignals::sine(1000, 0.5, 48000, 4096, 2), 4096);
    EXPECT_GT(usual.tailFrames, 0);
    EXPECT_LT(usual.tailFrames, 4096);

    // At 10 Hz every input frame becomes 1600 output frames, far more than the drain releases.
    const auto slow = convert(format(10, 1), AudioSignals::sine(1, 0.5, 10, 100), 100);
    // The 100 input frames would yield 160000 output frames, so a tail of exactly maxDrainBlocks ×
    // drainBlockFrames shows that the drain stops at its limit.
    EXPECT_EQ(slow.tailFrames, PCMEncoder::maxDrainBlocks * PCMEncoder::drainBlockFrames);
}

TEST(PCMEncoder, AnOutputTooLargeToAllocateIsTheBufferError)
{
    auto encoder = PCMEncoder::create(format(48000, 2));
    ASSERT_TRUE(encoder);
    const float samples[2] = {0, 0};
    // The frame count is refused before a single sample is read.
    auto encoded = encoder->encode(samples, std::numeric_limits<qsizetype>::max() / 4);
    ASSERT_FALSE(encoded);
    // The test pins the domain, code 1 and the exact description text of the buffer error.
    EXPECT_EQ(encoded.error().domain(), u"Ondrel.Audio"_s);
    EXPECT_EQ(encoded.error().code(), 1);
    EXPECT_EQ(encoded.error().description(), u"Couldn’t create the audio buffer."_s);
}

/*
 * Drives AudioCapture with a FakeAudioInput whose shared Control lets a test set the input format
 * and errors, push sample buffers as an audio callback would, and read the start and stop counts.
 * start() returns a ChunkStream. Each pushed buffer is converted, appended to a backup that the
 * capture keeps, and offered to the stream. stop() returns the backup with the encoder's tail and
 * finishes the stream. The tests cover refused starts, the byte count and level meter, the
 * recording limit, a consumer too slow to take chunks, failures during recording, a second thread
 * delivering audio, and a destroyed capture.
 */
#include "session/AudioCapture.h"
#include "AudioSignals.h"
#include "ChunkCollector.h"
#include "FakeAudioInput.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using State = ChunkStream::Next::State;

namespace {

// Holds everything one drain() took from a stream: the concatenated chunk bytes, how many chunks
// there were, and the answer that ended the run.
struct Drained
{
    QByteArray bytes;
    qsizetype chunks = 0;
    ChunkStream::Next end; // the first answer that was not a chunk
};

// Calls take() until the first answer whose state is not chunk. It keeps that answer so a test can
// tell a finished stream from a failed one.
Drained drain(ChunkStream &stream)
{
    Drained drained;
    for (;;) {
        auto next = stream.take();
        if (next.state != State::chunk) {
            drained.end = next;
            return drained;
        }
        drained.bytes += next.chunk;
        ++drained.chunks;
    }
}

class AudioCaptureTest : public testing::Test
{
protected:
    // Writes the format while holding the control's mutex, because the control is shared with the
    // fake. Call this before startCapture so that start() sees the new format.
    void useFormat(double rate, int channels)
    {
        std::lock_guard lock(control->mutex);
        control->format = platform::AudioFormat{rate, channels, platform::AudioFormat::SampleType::float32};
    }

    // If start fails, this records a test failure and returns a fresh, unconnected stream, so the
    // caller keeps running without a null pointer.
    std::shared_ptr<ChunkStream> startCapture()
    {
        auto started = capture->start();
        if (!started) {
            ADD_FAILURE() << started.error().description().toStdString();
            return ChunkStream::create();
        }
        return started.value();
    }

    // The test keeps this handle to the control while the capture owns the fake input itself.
    std::shared_ptr<FakeAudioInput::Control> control = std::make_shared<FakeAudioInput::Control>();
    std::unique_ptr<AudioCapture> capture = std::make_unique<AudioCapture>(std::make_unique<FakeAudioInput>(control));
};

} // namespace

TEST_F(AudioCaptureTest, StartFailsWithoutAUsableInputAndStartsNothing)
{
    // Each case gives a different reason the input has no usable format: an error from the format
    // query, a sample rate of zero, or zero channels.
    struct Case
    {
        const char *name;
        std::optional<Error> formatError;
        platform::AudioFormat format;
    };
    const Case cases[] = {
        {"no input", Error::platform(u"PulseAudio"_s, 6, u"Connection refused"_s), {48000, 1}},
        {"sample rate 0", std::nullopt, {0, 1}},
        {"no channels", std::nullopt, {48000, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto localControl = std::make_shared<FakeAudioInput::Control>();
        localControl->formatError = c.formatError;
        localControl->format = c.format;
        AudioCapture localCapture(std::make_unique<FakeAudioInput>(localControl));

        auto started = localCapture.start();
        ASSERT_FALSE(started);
        EXPECT_TRUE(started.error().isOndrel());
        EXPECT_EQ(started.error().description(), noMicrophone);
        // A bad format must stop start() before the input is ever started. stop() on a capture
        // that never began returns nothing.
        EXPECT_EQ(localControl->startCount, 0);
        EXPECT_TRUE(localCapture.stop().isEmpty());
    }
}

TEST_F(AudioCaptureTest, AnInputThatCannotStartFailsWithItsOwnError)
{
    const Error refused = Error::platform(u"PulseAudio"_s, 6, u"Connection refused"_s);
    control->startError = refused;
    auto started = capture->start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), refused);
    // The failed start is undone through the input's stop(), and the capture keeps no bytes.
    EXPECT_GE(control->stopCount, 1); // undone through stop()
    EXPECT_TRUE(capture->stop().isEmpty());
}

TEST_F(AudioCaptureTest, EveryConvertedByteGoesToTheBackupAndTheStream)
{
    useFormat(48000, 2);
    auto stream = startCapture();
    EXPECT_EQ(control->requestedFramesPerBuffer, AudioCapture::framesPerBuffer);

    // The same buffers through an encoder of their own give the expected bytes.
    auto reference = PCMEncoder::create(AudioFormat{48000, 2});
    ASSERT_TRUE(reference);
    QByteArray expected;
    for (int i = 0; i < 12; ++i) {
        // Each buffer continues the sine at sample offset i * 4096, so the twelve buffers form one
        // unbroken 440 Hz tone.
        const auto buffer = AudioSignals::sine(440, 0.1, 48000, 4096, 2, i * 4096);
        control->push(buffer);
        expected += reference->encode(buffer.data(), 4096).value().data;
        // byteCount grows with each converted buffer and matches the reference encoder buffer by
        // buffer.
        EXPECT_EQ(capture->byteCount(), expected.size());
    }
    // A sine of amplitude 0.1 has an RMS of 0.1/√2 ≈ 0.0707. The meter reads five times the RMS,
    // about 0.354.
    EXPECT_NEAR(capture->level(), 5 * 0.1 / std::sqrt(2.0), 0.005);
    // finish() flushes what the encoder still holds, and the recording returned by stop() must
    // include this tail.
    expected += reference->finish().value();

    const QByteArray recorded = capture->stop();
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(capture->byteCount(), expected.size());

    const auto streamed = drain(*stream);
    EXPECT_EQ(streamed.bytes, expected); // the tail is streamed too
    EXPECT_EQ(streamed.end.state, State::finished);

    // A second stop returns the same bytes and leaves the ended stream alone.
    EXPECT_EQ(capture->stop(), expected);
    // The stream still answers finished and is not ended a second time.
    EXPECT_EQ(stream->take().state, State::finished);
    EXPECT_FALSE(control->running);
}

TEST_F(AudioCaptureTest, StopWithoutAudioReturnsNothingAndEndsTheStream)
{
    auto stream = startCapture();
    EXPECT_TRUE(capture->stop().isEmpty());
    EXPECT_EQ(stream->take().state, State::finished);
    // With no buffer pushed, the level stays at zero.
    EXPECT_EQ(capture->level(), 0.0f);
}

TEST_F(AudioCaptureTest, MeterReadsTheLatestLevelAndTheRecordedBytes)
{
    useFormat(16000, 1);
    auto stream = startCapture();
    // 1.5 seconds of a square wave whose RMS is 0.1 of full scale.
    control->push(AudioSignals::square(250, 0.1, 16000, 24000));
    // A square wave's RMS equals its amplitude, 0.1, and five times that gives 0.5.
    EXPECT_NEAR(capture->level(), 0.5f, 0.001f);
    const qsizetype recorded = capture->byteCount();
    // The whole buffer went to the stream as a single chunk, the same size as the backup so far.
    EXPECT_EQ(recorded, stream->take().chunk.size());
    // 1.5 s at 16 000 samples per second and 2 bytes per mono sample gives 48 000 bytes. The
    // tolerance of 8 bytes allows up to four samples still held back.
    EXPECT_NEAR(double(recorded), 48000, 2 * 4); // the resampler may still hold a few samples

    // A buffer whose conversion yields no bytes changes the level and nothing else.
    control->push({});
    // The empty push sets the level to zero, adds no bytes and queues no chunk.
    EXPECT_EQ(capture->level(), 0.0f);
    EXPECT_EQ(capture->byteCount(), recorded);
    EXPECT_EQ(stream->waitingCount(), 0);

    // Once stopped, the count covers the whole recording: 48 000 bytes are 1.5 seconds.
    EXPECT_EQ(capture->stop().size(), 48000);
    // stop() has flushed the held samples, so the count is now exact.
    EXPECT_EQ(capture->byteCount(), 48000);
}

TEST_F(AudioCaptureTest, ThirtyMinuteLimitEndsTheStreamAndKeepsTheLastBuffer)
{
    useFormat(16000, 1);
    auto stream = startCapture();
    // 160 000 frames at 16 kHz last ten seconds, which convert to about 320 000 bytes at 2 bytes
    // per sample.
    const auto tenSeconds = AudioSignals::sine(300, 0.2, 16000, 160000);

    qsizetype before = 0, after = 0;
    int pushes = 0;
    // 200 pushes of ten seconds make 2000 seconds, past thirty minutes, so the stream should end
    // well before the bound.
    while (!stream->hasEnded() && pushes < 200) {
        before = capture->byteCount();
        control->push(tenSeconds);
        after = capture->byteCount();
        ++pushes;
    }
    ASSERT_TRUE(stream->hasEnded());
    // The push that crossed the limit was still added to the backup: the count was under the limit
    // before it and at or over the limit after it.
    EXPECT_LT(before, AudioCapture::recordingLimitBytes);
    EXPECT_GE(after, AudioCapture::recordingLimitBytes);
    EXPECT_GT(after, before);

    // Later buffers are ignored.
    control->push(tenSeconds);
    EXPECT_EQ(capture->byteCount(), after);

    const QByteArray recorded = capture->stop();
    // stop() appends the tail, so the recording is at least as long as the bytes counted.
    EXPECT_GE(recorded.size(), after);
    const auto streamed = drain(*stream);
    EXPECT_EQ(streamed.bytes.size(), before); // the last buffer and the tail were not streamed
    EXPECT_TRUE(recorded.startsWith(streamed.bytes));
    // ASSERT guards the dereference of the error below, which only a failed end is checked to
    // carry.
    ASSERT_EQ(streamed.end.state, State::failed);
    EXPECT_EQ(streamed.end.error->description(), recordingLimit);
}

TEST_F(AudioCaptureTest, ChunkOfferedWhileTwoThousandWaitEndsTheStreamAsTooSlow)
{
    useFormat(16000, 1);
    auto stream = startCapture();
    // 160 frames at 16 kHz last ten milliseconds.
    const auto tenMilliseconds = AudioSignals::sine(300, 0.2, 16000, 160);

    int chunksProduced = 0;
    qsizetype lastChunkBytes = 0;
    // Nothing takes from the stream, so chunks pile up. 2100 bounds the loop just above the
    // expected 2001.
    while (!stream->hasEnded() && chunksProduced < 2100) {
        const qsizetype before = capture->byteCount();
        control->push(tenMilliseconds);
        lastChunkBytes = capture->byteCount() - before;
        // A push may leave its samples held back and add no bytes, so only pushes that added bytes
        // count as chunks.
        if (lastChunkBytes > 0)
            ++chunksProduced;
    }
    ASSERT_TRUE(stream->hasEnded());
    // The stream holds capacity chunks, and offering one more while it is full ends the stream. So
    // 2001 chunks were produced and capacity of them still wait.
    EXPECT_EQ(chunksProduced, 2001);
    EXPECT_GT(lastChunkBytes, 0);
    EXPECT_EQ(stream->waitingCount(), ChunkStream::capacity);

    const qsizetype backupAtEnd = capture->byteCount();
    control->push(tenMilliseconds);
    // Once the stream has ended, later buffers no longer grow the backup.
    EXPECT_EQ(capture->byteCount(), backupAtEnd);

    const QByteArray recorded = capture->stop();
    const auto streamed = drain(*stream);
    EXPECT_EQ(streamed.chunks, ChunkStream::capacity);
    // All 2001 chunks are in the backup, the dropped one right after the streamed ones.
    EXPECT_EQ(streamed.bytes.size() + lastChunkBytes, backupAtEnd);
    EXPECT_TRUE(recorded.startsWith(streamed.bytes));
    ASSERT_EQ(streamed.end.state, State::failed);
    EXPECT_EQ(streamed.end.error->description(), tooSlow);
}

TEST_F(AudioCaptureTest, FailuresDuringRecordingEndTheStreamAndKeepEveryByte)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeAudioInput::Control &)> fail;
        Error expected;
    };
    const Error vanished = Error::platform(u"PulseAudio"_s, 7, u"Connection terminated"_s);
    // A single stereo frame, passed with a claimed count of max/4 frames. That is a size for which
    // the conversion buffer cannot be created, as the expected error text says.
    const float oneFrame[2] = {0.1f, 0.1f};
    const Case cases[] = {
        {"sound server went away", [&](FakeAudioInput::Control &c) { c.fail(vanished); },
         OndrelError{u"The microphone stopped: Connection terminated. Your recording is available to retry."_s}},
        {"conversion failed",
         [&](FakeAudioInput::Control &c) { c.pushFrames(oneFrame, std::numeric_limits<qsizetype>::max() / 4); },
         Error::platform(u"Ondrel.Audio"_s, 1, u"Couldn’t create the audio buffer."_s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto localControl = std::make_shared<FakeAudioInput::Control>();
        localControl->format = platform::AudioFormat{48000, 2};
        AudioCapture localCapture(std::make_unique<FakeAudioInput>(localControl));
        auto started = localCapture.start();
        ASSERT_TRUE(started);
        auto stream = started.value();

        for (int i = 0; i < 5; ++i)
            localControl->push(AudioSignals::sine(440, 0.3, 48000, 4096, 2, i * 4096));
        const qsizetype beforeFailure = localCapture.byteCount();
        // The five buffers must have produced bytes, so the failure has earlier audio to keep.
        ASSERT_GT(beforeFailure, 0);

        c.fail(*localControl);
        localControl->push(AudioSignals::sine(440, 0.3, 48000, 4096, 2));
        EXPECT_EQ(localCapture.byteCount(), beforeFailure); // later buffers are ignored

        const QByteArray recorded = localCapture.stop();
        EXPECT_GT(recorded.size(), beforeFailure); // the resampler's tail is kept as well
        const auto streamed = drain(*stream);
        EXPECT_EQ(streamed.bytes, recorded.left(beforeFailure)); // but not streamed
        ASSERT_EQ(streamed.end.state, State::failed);
        EXPECT_EQ(*streamed.end.error, c.expected);
        // A second stop returns the same recording.
        EXPECT_EQ(localCapture.stop(), recorded);
    }
}

TEST_F(AudioCaptureTest, BuffersFromTheAudioThreadReachTheConsumerThread)
{
    useFormat(44100, 1);
    auto stream = startCapture();
    // The collector reads the stream as its consumer, on the thread running the event loop.
    ChunkCollector collector(stream);

    std::atomic<bool> done = false;
    // Pushes come from a separate thread, as a real audio callback's would, so conversion runs at
    // the same time as the meter reads below.
    std::thread audioThread([&] {
        for (int i = 0; i < 50; ++i)
            control->push(AudioSignals::sine(440, 0.3, 44100, 4096, 1, i * 4096));
        done = true;
    });
    // Meter reads meanwhile, as the GUI thread does.
    while (!done) {
        EXPECT_LE(capture->level(), 1.0f);
        EXPECT_GE(capture->byteCount(), 0);
        // Pumps the event loop so that anything delivered to the collector meanwhile is handled.
        QCoreApplication::processEvents();
    }
    audioThread.join();
    const QByteArray recorded = capture->stop();
    ASSERT_TRUE(processEventsUntil([&] { return collector.hasEnded(); }));
    EXPECT_EQ(collector.end().state, State::finished);
    EXPECT_EQ(collector.bytes(), recorded);
    // 50 buffers of 4096 frames at 44.1 kHz give 204 800 · 16000/44100 ≈ 74 304 frames at 16 kHz.
    // At 2 bytes each that is about 148 608 bytes, with 2 bytes of slack.
    EXPECT_NEAR(double(recorded.size()), 50 * 4096 * 16000.0 / 44100 * 2, 2.0);
}

TEST_F(AudioCaptureTest, ADestroyedCaptureGetsNoMoreBuffers)
{
    auto stream = startCapture();
    // Destroying the capture stops the input. A buffer pushed afterwards reaches neither the
    // backup nor the stream.
    capture.reset();
    control->push(AudioSignals::sine(440, 0.3, 48000, 4096));
    EXPECT_FALSE(control->running);
    EXPECT_EQ(stream->waitingCount(), 0);
}

/*
 * Tests AudioStreamSender::run, which waits for a readiness latch, then takes chunks from a
 * ChunkStream one at a time and passes each to a send callback. It calls a finish callback only
 * when the stream ends normally, and it reports a single Result through its completion.
 * SenderHarness stands in for the transport: its send and finish callbacks record each call and
 * complete at once, or they hold sends or fail a chosen send or the finish. The sender's steps and
 * its completion run from the event loop, so the tests drain posted events before checking
 * anything. The cases cover ordering, a table of ways a run can end, strict one-at-a-time sending,
 * cancellation through the TaskHandle, and a context that is destroyed.
 */
#include "AudioStreamSender.h"
#include "TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {
// Drives one run: records every send and finish; completes them at once unless told to hold.
struct SenderHarness
{
    // Shared with run(), so a test can keep offering chunks and ending the stream after the run
    // has started.
    std::shared_ptr<ChunkStream> stream = ChunkStream::create();
    std::shared_ptr<StreamReadiness> readiness = StreamReadiness::create();
    // A default TaskHandle, passed to run(); calling cancel() on it is how tests stop a run.
    TaskHandle task;
    // The QObject the sender's work is tied to; it lives exactly as long as the harness.
    QObject context;

    QList<QByteArray> sent;
    int finishes = 0;
    bool holdSends = false;
    // Completions of sends held while holdSends is set; until one of them is called, the sender
    // waits and sends nothing more.
    std::deque<AudioStreamSender::Completion> heldSends;
    std::optional<int> failSendNumber; // 1-based
    std::optional<Error> finishError;
    // Stays empty until the run's completion fires, so an absent value means the run has not ended
    // yet.
    std::optional<Result<void>> outcome;

    void run()
    {
        AudioStreamSender::run(
            stream, readiness,
            [this](const QByteArray &chunk, AudioStreamSender::Completion done) {
                sent.append(chunk);
                // The chunk is recorded before the failure is reported. With failSendNumber 2 and
                // chunks 1, 2 and 3, sent ends as {1, 2}.
                if (failSendNumber && sent.size() == *failSendNumber)
                    return done(OndrelError{u"send failed"_s});
                if (holdSends)
                    return heldSends.push_back(std::move(done));
                done({});
            },
            [this](AudioStreamSender::Completion done) {
                ++finishes;
                // Counts every finish, and completes it with finishError when one is set,
                // otherwise with success.
                done(finishError ? Result<void>(*finishError) : Result<void>());
            },
            task, &context, [this](Result<void> result) { outcome = result; });
    }

    // Every offer must be buffered; a dropped or ended offer stops the test at once.
    void offer(std::initializer_list<const char *> chunks)
    {
        for (const char *chunk : chunks)
            ASSERT_EQ(stream->offer(QByteArray(chunk)), ChunkStream::Offer::buffered);
    }
    // Expects at least one held send. It completes the oldest with success, which lets the sender
    // move on to the next chunk.
    void releaseOneSend()
    {
        auto done = std::move(heldSends.front());
        heldSends.pop_front();
        done({});
    }
    // True only once the run has ended, and only if it ended with exactly this error.
    bool failedWith(const Error &error) const { return outcome && !outcome->ok() && outcome->error() == error; }
};
}

TEST(AudioStreamSender, ChunksBufferedBeforeTheLatchOpensAreSentAfterItInOrderThenFinish)
{
    SenderHarness harness;
    harness.offer({"a", "b", "c"});
    harness.run();
    // Three chunks are waiting, yet nothing is sent while the latch is still closed.
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());

    harness.readiness->open();
    drainPostedEvents();
    EXPECT_EQ(harness.sent, (QList<QByteArray>{"a", "b", "c"}));
    // Finish waits for the stream itself to end; having sent every waiting chunk is not enough.
    EXPECT_EQ(harness.finishes, 0);

    harness.offer({"d"});
    // The stream ends only after d is offered, so d is still sent before the single finish.
    harness.stream->finish();
    drainPostedEvents();
    EXPECT_EQ(harness.sent, (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_EQ(harness.finishes, 1);
    ASSERT_TRUE(harness.outcome);
    EXPECT_TRUE(harness.outcome->ok());
}

// MARK: Runs that end on their own

struct EndedRun
{
    const char *name;
    QList<QByteArray> chunks;
    // The stream is ended before the run starts, so every case runs straight through to its end.
    std::optional<Error> streamError; // how the stream ends; normally when absent
    std::optional<int> failSendNumber;
    std::optional<Error> finishError;
    // When false, the latch is opened before run(); when true, it is cancelled right after run().
    bool latchFails;                  // cancelled after the run started; else opened before it
    QList<QByteArray> sent;
    int finishes;
    std::optional<Error> failure;     // the run's error; success when absent
    // Chunks the stream still holds at the end; a failed send or latch leaves the rest unread.
    qsizetype leftInTheStream;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const EndedRun &run, std::ostream *out)
{
    *out << run.name;
}

class AudioStreamSenderEnd : public testing::TestWithParam<EndedRun>
{
};

TEST_P(AudioStreamSenderEnd, EndsAsTheStreamTheTransportAndTheLatchSay)
{
    const EndedRun &c = GetParam();
    SenderHarness harness;
    harness.failSendNumber = c.failSendNumber;
    harness.finishError = c.finishError;
    // When the latch is opened before the run, the sender does not have to wait for it.
    if (!c.latchFails)
        harness.readiness->open();
    for (const QByteArray &chunk : c.chunks)
        ASSERT_EQ(harness.stream->offer(chunk), ChunkStream::Offer::buffered);
    if (c.streamError)
        harness.stream->finish(*c.streamError);
    else
        harness.stream->finish();
    harness.run();
    // The latch is cancelled only after the run is waiting on it, so the failure reaches the run
    // through the latch.
    if (c.latchFails)
        harness.readiness->cancel();
    drainPostedEvents();

    EXPECT_EQ(harness.sent, c.sent);
    EXPECT_EQ(harness.finishes, c.finishes);
    ASSERT_TRUE(harness.outcome);
    if (c.failure)
        EXPECT_TRUE(harness.failedWith(*c.failure));
    else
        EXPECT_TRUE(harness.outcome->ok());
    // Shows how far the sender read into the stream before it stopped.
    EXPECT_EQ(harness.stream->waitingCount(), c.leftInTheStream);
}

const Error recordingLimit = OndrelError{u"The recording limit was reached."_s};
const Error sendFailed = OndrelError{u"send failed"_s};
const Error closed = Error::platform(u"WebSocket"_s, 1, u"closed"_s);

// For example, in the second-chunk case chunks 1 and 2 are sent and 2 fails. Chunk 3 stays in the
// stream, finish never runs, and the run fails with the send's error. In the latch case chunk 1 is
// never read, and the run fails with the cancellation error.
INSTANTIATE_TEST_SUITE_P(
    Runs, AudioStreamSenderEnd,
    testing::Values(
        EndedRun{"AStreamEndingWithoutChunksOnlyFinishes", {}, std::nullopt, std::nullopt, std::nullopt, false, {}, 1,
                 std::nullopt, 0},
        EndedRun{"AStreamErrorAfterThreeChunksFailsTheRunWithoutFinish", {"1", "2", "3"}, recordingLimit,
                 std::nullopt, std::nullopt, false, {"1", "2", "3"}, 0, recordingLimit, 0},
        EndedRun{"ASendFailingOnTheSecondChunkStopsTheRun", {"1", "2", "3"}, std::nullopt, 2, std::nullopt, false,
                 {"1", "2"}, 0, sendFailed, 1},
        EndedRun{"AFinishErrorFailsTheRun", {}, std::nullopt, std::nullopt, closed, false, {}, 1, closed, 0},
        EndedRun{"AFailedLatchEndsTheRunWithoutReadingTheStream", {"1"}, std::nullopt, std::nullopt, std::nullopt,
                 true, {}, 0, Error::cancellation(), 1}),
    [](const testing::TestParamInfo<EndedRun> &info) { return info.param.name; });

// MARK: One chunk at a time, and cancellation

TEST(AudioStreamSender, SendsStrictlyOneChunkAtATime)
{
    SenderHarness harness;
    harness.holdSends = true;
    harness.readiness->open();
    harness.offer({"1", "2", "3"});
    harness.run();
    drainPostedEvents();
    // The first send is held, so the other two chunks stay in the stream.
    EXPECT_EQ(harness.sent.size(), 1);
    harness.releaseOneSend();
    drainPostedEvents();
    EXPECT_EQ(harness.sent.size(), 2);
    // Two chunks have been taken and one is left: a chunk is taken only after the previous send
    // has completed.
    EXPECT_EQ(harness.stream->waitingCount(), 1);
}

TEST(AudioStreamSender, CancellingBetweenTwoChunksStopsBeforeTheNextSend)
{
    SenderHarness harness;
    harness.holdSends = true;
    harness.readiness->open();
    harness.offer({"1", "2"});
    harness.stream->finish();
    harness.run();
    drainPostedEvents();
    ASSERT_EQ(harness.sent.size(), 1);

    // The task is cancelled while send 1 is still held. Completing it afterwards must not lead to
    // send 2 or to a finish.
    harness.task.cancel();
    harness.releaseOneSend();
    drainPostedEvents();
    EXPECT_EQ(harness.sent.size(), 1);
    EXPECT_EQ(harness.finishes, 0);
    EXPECT_TRUE(harness.failedWith(Error::cancellation()));
}

TEST(AudioStreamSender, CancellingWhileWaitingForAudioEndsTheRun)
{
    SenderHarness harness;
    harness.readiness->open();
    harness.run();
    drainPostedEvents();
    // The stream is empty and not ended, so the run keeps waiting for audio.
    EXPECT_FALSE(harness.outcome);

    harness.task.cancel();
    EXPECT_FALSE(harness.outcome) << "the completion comes from the event loop, not from cancel()";
    drainPostedEvents();
    EXPECT_TRUE(harness.failedWith(Error::cancellation()));
    // A chunk offered after the run ended is never sent.
    harness.offer({"late"});
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());
}

TEST(AudioStreamSender, CancellingTheTaskWhileTheLatchIsPendingFailsTheLatchAndTheRun)
{
    SenderHarness harness;
    harness.offer({"1"});
    harness.run();
    // The task is cancelled before any posted work runs, while the run is still waiting on the
    // latch.
    harness.task.cancel();
    drainPostedEvents();
    EXPECT_TRUE(harness.failedWith(Error::cancellation()));

    harness.readiness->open(); // too late: the latch failed with the cancelled waiter
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());
}

TEST(AudioStreamSender, NothingRunsOnceTheContextIsGone)
{
    // The harness supplies only the stream and the latch. This run uses its own callbacks, a fresh
    // TaskHandle and a context scoped to the block below.
    auto harness = std::make_unique<SenderHarness>();
    std::optional<Result<void>> outcome;
    auto stream = harness->stream;
    auto readiness = harness->readiness;
    {
        // The context dies at the end of this block, after the latch has opened but before any
        // posted work has run.
        QObject context;
        AudioStreamSender::run(
            stream, readiness, [](const QByteArray &, AudioStreamSender::Completion done) { done({}); },
            [](AudioStreamSender::Completion done) { done({}); }, TaskHandle(), &context,
            [&](Result<void> result) { outcome = result; });
        readiness->open();
    }
    stream->finish();
    drainPostedEvents();
    // Once the context is gone, no completion arrives at all, not even a cancellation.
    EXPECT_FALSE(outcome);
}

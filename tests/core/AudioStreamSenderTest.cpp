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
    std::shared_ptr<ChunkStream> stream = ChunkStream::create();
    std::shared_ptr<StreamReadiness> readiness = StreamReadiness::create();
    TaskHandle task;
    QObject context;

    QList<QByteArray> sent;
    int finishes = 0;
    bool holdSends = false;
    std::deque<AudioStreamSender::Completion> heldSends;
    std::optional<int> failSendNumber; // 1-based
    std::optional<Error> finishError;
    std::optional<Result<void>> outcome;

    void run()
    {
        AudioStreamSender::run(
            stream, readiness,
            [this](const QByteArray &chunk, AudioStreamSender::Completion done) {
                sent.append(chunk);
                if (failSendNumber && sent.size() == *failSendNumber)
                    return done(OndrelError{u"send failed"_s});
                if (holdSends)
                    return heldSends.push_back(std::move(done));
                done({});
            },
            [this](AudioStreamSender::Completion done) {
                ++finishes;
                done(finishError ? Result<void>(*finishError) : Result<void>());
            },
            task, &context, [this](Result<void> result) { outcome = result; });
    }

    void offer(std::initializer_list<const char *> chunks)
    {
        for (const char *chunk : chunks)
            ASSERT_EQ(stream->offer(QByteArray(chunk)), ChunkStream::Offer::buffered);
    }
    void releaseOneSend()
    {
        auto done = std::move(heldSends.front());
        heldSends.pop_front();
        done({});
    }
    bool failedWith(const Error &error) const { return outcome && !outcome->ok() && outcome->error() == error; }
};
}

TEST(AudioStreamSender, ChunksBufferedBeforeTheLatchOpensAreSentAfterItInOrderThenFinish)
{
    SenderHarness harness;
    harness.offer({"a", "b", "c"});
    harness.run();
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());

    harness.readiness->open();
    drainPostedEvents();
    EXPECT_EQ(harness.sent, (QList<QByteArray>{"a", "b", "c"}));
    EXPECT_EQ(harness.finishes, 0);

    harness.offer({"d"});
    harness.stream->finish();
    drainPostedEvents();
    EXPECT_EQ(harness.sent, (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_EQ(harness.finishes, 1);
    ASSERT_TRUE(harness.outcome);
    EXPECT_TRUE(harness.outcome->ok());
}

TEST(AudioStreamSender, AStreamEndingWithoutChunksOnlyFinishes)
{
    SenderHarness harness;
    harness.readiness->open();
    harness.stream->finish();
    harness.run();
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());
    EXPECT_EQ(harness.finishes, 1);
    ASSERT_TRUE(harness.outcome);
    EXPECT_TRUE(harness.outcome->ok());
}

TEST(AudioStreamSender, AStreamErrorAfterThreeChunksFailsTheRunWithoutFinish)
{
    SenderHarness harness;
    harness.readiness->open();
    harness.offer({"1", "2", "3"});
    harness.stream->finish(OndrelError{u"The recording limit was reached."_s});
    harness.run();
    drainPostedEvents();
    EXPECT_EQ(harness.sent.size(), 3);
    EXPECT_EQ(harness.finishes, 0);
    EXPECT_TRUE(harness.failedWith(OndrelError{u"The recording limit was reached."_s}));
}

TEST(AudioStreamSender, ASendFailingOnTheSecondChunkStopsTheRun)
{
    SenderHarness harness;
    harness.failSendNumber = 2;
    harness.readiness->open();
    harness.offer({"1", "2", "3"});
    harness.stream->finish();
    harness.run();
    drainPostedEvents();
    EXPECT_EQ(harness.sent, (QList<QByteArray>{"1", "2"}));
    EXPECT_EQ(harness.finishes, 0);
    EXPECT_TRUE(harness.failedWith(OndrelError{u"send failed"_s}));
}

TEST(AudioStreamSender, AFinishErrorFailsTheRun)
{
    SenderHarness harness;
    harness.finishError = Error::platform(u"WebSocket"_s, 1, u"closed"_s);
    harness.readiness->open();
    harness.stream->finish();
    harness.run();
    drainPostedEvents();
    EXPECT_EQ(harness.finishes, 1);
    EXPECT_TRUE(harness.failedWith(Error::platform(u"WebSocket"_s, 1, u"closed"_s)));
}

TEST(AudioStreamSender, SendsStrictlyOneChunkAtATime)
{
    SenderHarness harness;
    harness.holdSends = true;
    harness.readiness->open();
    harness.offer({"1", "2", "3"});
    harness.run();
    drainPostedEvents();
    EXPECT_EQ(harness.sent.size(), 1);
    harness.releaseOneSend();
    drainPostedEvents();
    EXPECT_EQ(harness.sent.size(), 2);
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
    EXPECT_FALSE(harness.outcome);

    harness.task.cancel();
    EXPECT_FALSE(harness.outcome) << "the completion comes from the event loop, not from cancel()";
    drainPostedEvents();
    EXPECT_TRUE(harness.failedWith(Error::cancellation()));
    harness.offer({"late"});
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());
}

TEST(AudioStreamSender, AFailedLatchEndsTheRunWithoutReadingTheStream)
{
    SenderHarness harness;
    harness.offer({"1"});
    harness.stream->finish();
    harness.run();
    harness.readiness->cancel();
    drainPostedEvents();
    EXPECT_TRUE(harness.failedWith(Error::cancellation()));
    EXPECT_TRUE(harness.sent.isEmpty());
    EXPECT_EQ(harness.finishes, 0);
    EXPECT_EQ(harness.stream->waitingCount(), 1);
}

TEST(AudioStreamSender, CancellingTheTaskWhileTheLatchIsPendingFailsTheLatchAndTheRun)
{
    SenderHarness harness;
    harness.offer({"1"});
    harness.run();
    harness.task.cancel();
    drainPostedEvents();
    EXPECT_TRUE(harness.failedWith(Error::cancellation()));

    harness.readiness->open(); // too late: the latch failed with the cancelled waiter
    drainPostedEvents();
    EXPECT_TRUE(harness.sent.isEmpty());
}

TEST(AudioStreamSender, NothingRunsOnceTheContextIsGone)
{
    auto harness = std::make_unique<SenderHarness>();
    std::optional<Result<void>> outcome;
    auto stream = harness->stream;
    auto readiness = harness->readiness;
    {
        QObject context;
        AudioStreamSender::run(
            stream, readiness, [](const QByteArray &, AudioStreamSender::Completion done) { done({}); },
            [](AudioStreamSender::Completion done) { done({}); }, TaskHandle(), &context,
            [&](Result<void> result) { outcome = result; });
        readiness->open();
    }
    stream->finish();
    drainPostedEvents();
    EXPECT_FALSE(outcome);
}

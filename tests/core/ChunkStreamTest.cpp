/*
 * Tests ChunkStream, a bounded queue from a producer to a consumer. offer buffers a chunk until
 * capacity is reached and then drops new ones. finish ends the stream once, with or without an
 * error. take returns a chunk, or reports the stream as pending, finished or failed. whenReady
 * posts a single wake-up to a context's thread. The tests also cover offers made on another
 * thread, a context destroyed before its wake-up, and a stream destroyed off the consumer thread.
 */
#include "ChunkStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using State = ChunkStream::Next::State;

TEST(ChunkStream, KeepsTheOldestChunksAndDropsOnceFull)
{
    auto stream = ChunkStream::create();
    for (int i = 0; i < ChunkStream::capacity; ++i)
        ASSERT_EQ(stream->offer(QByteArray::number(i)), ChunkStream::Offer::buffered);
    // Once capacity chunks are waiting, a new offer is dropped; it does not push out the oldest
    // chunk.
    EXPECT_EQ(stream->offer("late"), ChunkStream::Offer::dropped);
    EXPECT_EQ(stream->waitingCount(), ChunkStream::capacity);

    auto first = stream->take();
    ASSERT_EQ(first.state, State::chunk);
    EXPECT_EQ(first.chunk, "0");
    // Taking one chunk frees one slot, so offers are buffered again.
    EXPECT_EQ(stream->offer("room again"), ChunkStream::Offer::buffered);
}

TEST(ChunkStream, DeliversBufferedChunksBeforeTheEnd)
{
    auto stream = ChunkStream::create();
    ASSERT_EQ(stream->offer("a"), ChunkStream::Offer::buffered);
    stream->finish(OndrelError{u"limit"_s});
    stream->finish(); // an ended stream stays as it ended
    EXPECT_EQ(stream->offer("b"), ChunkStream::Offer::ended);

    EXPECT_EQ(stream->take().chunk, "a");
    auto end = stream->take();
    ASSERT_EQ(end.state, State::failed);
    EXPECT_EQ(end.error->description(), u"limit"_s);
    // A failed end is reported again on every later take.
    EXPECT_EQ(stream->take().state, State::failed);
}

TEST(ChunkStream, PendingUntilSomethingArrives)
{
    auto stream = ChunkStream::create();
    EXPECT_EQ(stream->take().state, State::pending);
    stream->finish();
    EXPECT_EQ(stream->take().state, State::finished);
}

TEST(ChunkStream, WakesTheConsumerThreadWhenAProducerThreadOffers)
{
    auto stream = ChunkStream::create();
    QObject context;
    int wakeups = 0;
    stream->whenReady(&context, [&] { ++wakeups; });

    std::thread producer([stream] {
        for (int i = 0; i < 50; ++i)
            (void)stream->offer(QByteArray::number(i));
        stream->finish();
    });
    // The producer is joined first, so all 50 offers and the finish happen before any wake-up is
    // handled.
    producer.join();

    ASSERT_TRUE(processEventsUntil([&] { return wakeups > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(wakeups, 1) << "one handler call per whenReady";

    QByteArrayList received;
    // Chunks are taken until the first result that is not a chunk, which here is the finished end.
    for (auto next = stream->take(); next.state == State::chunk; next = stream->take())
        received << next.chunk;
    ASSERT_EQ(received.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(received[i], QByteArray::number(i));
}

TEST(ChunkStream, DropsTheHandlerWhoseContextIsGone)
{
    auto stream = ChunkStream::create();
    bool called = false;
    {
        QObject context;
        stream->whenReady(&context, [&] { called = true; });
        (void)stream->offer("x");
    }
    // A wake-up was queued for a context that no longer exists, so it must not run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(ChunkStream, OutlivesItsLastOwnerOnAnotherThread)
{
    auto stream = ChunkStream::create();
    QObject context;
    bool woken = false;
    stream->whenReady(&context, [&] { woken = true; });
    // The stream is moved into the producer, so its last reference is released on that thread.
    std::thread producer([owned = std::move(stream)]() mutable {
        (void)owned->offer("x");
        owned.reset(); // the stream dies on the producer thread with a wake-up still queued
    });
    producer.join();
    EXPECT_TRUE(processEventsUntil([&] { return woken; }));
}

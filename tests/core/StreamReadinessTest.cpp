#include "StreamReadiness.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
struct Outcome
{
    std::optional<Result<void>> value;
    StreamReadiness::Completion recorder()
    {
        return [this](Result<void> result) { value = result; };
    }
    bool succeeded() const { return value && value->ok(); }
    bool cancelled() const { return value && !value->ok() && value->error() == Error::cancellation(); }
};
}

TEST(StreamReadiness, OpenBeforeWaitReturnsAtOnce)
{
    auto latch = StreamReadiness::create();
    latch->open();
    Outcome outcome;
    latch->wait(TaskHandle(), outcome.recorder());
    EXPECT_TRUE(outcome.succeeded());
}

TEST(StreamReadiness, OpenDuringTheWaitResumesTheWaiter)
{
    auto latch = StreamReadiness::create();
    Outcome outcome;
    latch->wait(TaskHandle(), outcome.recorder());
    EXPECT_FALSE(outcome.value);
    latch->open();
    EXPECT_TRUE(outcome.succeeded());
}

TEST(StreamReadiness, OpenTwiceOrCancelAfterOpenChangesNothing)
{
    auto latch = StreamReadiness::create();
    latch->open();
    latch->open();
    latch->cancel();
    Outcome outcome;
    latch->wait(TaskHandle(), outcome.recorder());
    EXPECT_TRUE(outcome.succeeded());
}

TEST(StreamReadiness, CancelBeforeTheWaitFailsItAndALaterOpenChangesNothing)
{
    auto latch = StreamReadiness::create();
    latch->cancel();
    Outcome first;
    latch->wait(TaskHandle(), first.recorder());
    EXPECT_TRUE(first.cancelled());

    latch->open();
    Outcome second;
    latch->wait(TaskHandle(), second.recorder());
    EXPECT_TRUE(second.cancelled());
}

TEST(StreamReadiness, CancelDuringTheWaitFailsTheWaiter)
{
    auto latch = StreamReadiness::create();
    Outcome outcome;
    latch->wait(TaskHandle(), outcome.recorder());
    latch->cancel();
    EXPECT_TRUE(outcome.cancelled());
    latch->open();
    Outcome later;
    latch->wait(TaskHandle(), later.recorder());
    EXPECT_TRUE(later.cancelled());
}

TEST(StreamReadiness, CancellingTheWaitingTaskFailsTheWaitAndTheLatchForGood)
{
    auto latch = StreamReadiness::create();
    TaskHandle task;
    Outcome outcome;
    latch->wait(task, outcome.recorder());
    task.cancel();
    EXPECT_TRUE(outcome.cancelled());

    latch->open();
    Outcome later;
    latch->wait(TaskHandle(), later.recorder());
    EXPECT_TRUE(later.cancelled());
}

TEST(StreamReadiness, AnAlreadyCancelledTaskFailsWithoutTouchingTheLatch)
{
    auto latch = StreamReadiness::create();
    TaskHandle cancelled;
    cancelled.cancel();
    Outcome outcome;
    latch->wait(cancelled, outcome.recorder());
    EXPECT_TRUE(outcome.cancelled());

    Outcome fresh;
    latch->wait(TaskHandle(), fresh.recorder());
    EXPECT_FALSE(fresh.value);
    latch->open();
    EXPECT_TRUE(fresh.succeeded());
}

TEST(StreamReadiness, AWaitingTaskThatOutlivesItsLatchIsHarmless)
{
    TaskHandle task;
    Outcome outcome;
    {
        auto latch = StreamReadiness::create();
        latch->wait(task, outcome.recorder());
    }
    task.cancel();
    EXPECT_FALSE(outcome.value);
}

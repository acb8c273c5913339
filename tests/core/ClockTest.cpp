/*
 * Tests the Clock interface through ManualClock, which moves only when advanced, and SystemClock,
 * which follows real time. ClockContract runs the same rules against both; each ClockKind provides
 * a way to make the clock and a way to let time pass on it. Those rules are that cancelled timers
 * and timers whose context is gone never fire, and that a callback may destroy its own context.
 * Further tests cover ManualClock's firing order, repeating timers and the delivery of posted
 * events between timers. Sleeping on a TaskHandle and SystemClock's monotonic time are tested too.
 */
#include "ManualClock.h"
#include "SystemClock.h"
#include "TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

// MARK: What both clocks promise

namespace {
// A clock under test and how a test lets time pass on it: the test clock moves at once, the
// system clock is waited for.
struct ClockKind
{
    const char *name;
    // Builds a new clock of this kind for each test.
    std::function<std::unique_ptr<Clock>()> make;
    // Lets the given duration pass on the clock, either by advancing it at once or by waiting in
    // the event loop.
    std::function<void(Clock &, Clock::Duration)> pass;
};

void PrintTo(const ClockKind &kind, std::ostream *out)
{
    *out << kind.name;
}

void advanceManualClock(Clock &clock, Clock::Duration duration)
{
    // Used only with the Manual kind, whose make builds a ManualClock, so the downcast matches the
    // object.
    static_cast<ManualClock &>(clock).advance(duration);
}

// Waits until a timer started now for `duration` has fired; timers due earlier fire before it.
void waitOnSystemClock(Clock &clock, Clock::Duration duration)
{
    // A probe timer tied to a local context; the test fails if it does not fire while events are
    // processed.
    QObject probeContext;
    bool passed = false;
    clock.after(duration, &probeContext, [&] { passed = true; });
    ASSERT_TRUE(processEventsUntil([&] { return passed; }));
}

class ClockContract : public testing::TestWithParam<ClockKind>
{
protected:
    void pass(Clock::Duration duration) { GetParam().pass(*clock, duration); }
    // The test clock also answers what it still holds.
    void expectNothingPending()
    {
        // For SystemClock the cast gives null, and the check is skipped.
        if (auto *manual = dynamic_cast<ManualClock *>(clock.get())) {
            EXPECT_EQ(manual->pendingCount(), 0);
        }
    }

    // Built from the current parameter, so each test gets a new clock of its kind.
    std::unique_ptr<Clock> clock = GetParam().make();
};
}

TEST_P(ClockContract, CancelledTimersAndTimersOfDestroyedContextsNeverFire)
{
    auto context = std::make_unique<QObject>();
    QObject survivor;
    int fired = 0;
    // Cancelled as soon as it is scheduled.
    clock->after(5ms, &survivor, [&] { ++fired; }).cancel();
    clock->after(5ms, context.get(), [&] { ++fired; });
    // The second timer's context is destroyed before any time passes.
    context.reset();
    // Ten milliseconds is twice each timer's delay, so either timer would have fired if it were
    // still live.
    pass(10ms);
    EXPECT_EQ(fired, 0);
    expectNothingPending();
}

// A session's deadline ends the session, which destroys the deadline's context.
TEST_P(ClockContract, ACallbackMayDestroyItsOwnContext)
{
    auto singleShotContext = std::make_unique<QObject>();
    auto repeatingContext = std::make_unique<QObject>();
    int fired = 0;
    int ticks = 0;
    clock->after(5ms, singleShotContext.get(), [&] {
        ++fired;
        // Destroys the context this timer belongs to, from inside the timer's own callback.
        singleShotContext.reset();
    });
    clock->every(5ms, repeatingContext.get(), [&] {
        ++ticks;
        repeatingContext.reset();
    });
    // Thirty milliseconds is six 5 ms intervals, yet the repeating timer ticks only once because
    // its context is gone after the first tick.
    pass(30ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ticks, 1) << "a repeating timer ends with its context";
    EXPECT_FALSE(singleShotContext);
    EXPECT_FALSE(repeatingContext);
    expectNothingPending();
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockContract,
                         testing::Values(ClockKind{"Manual", [] { return std::make_unique<ManualClock>(); },
                                                   advanceManualClock},
                                         ClockKind{"System", [] { return std::make_unique<SystemClock>(); },
                                                   waitOnSystemClock}),
                         [](const testing::TestParamInfo<ClockKind> &info) { return info.param.name; });

// MARK: The test clock

TEST(ManualClock, FiresInTimeOrderThenSchedulingOrder)
{
    ManualClock clock;
    QObject context;
    std::vector<int> fired;
    clock.after(30ms, &context, [&] { fired.push_back(3); });
    clock.after(10ms, &context, [&] { fired.push_back(1); });
    // Due at the same time as the timer above, and scheduled after it.
    clock.after(10ms, &context, [&] { fired.push_back(2); });

    clock.advance(9ms);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(clock.pendingCount(), 3);
    // At exactly 10 ms both timers fire, in the order they were scheduled.
    clock.advance(1ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    clock.advance(20ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    // The time is the sum of the advances: 9 + 1 + 20 = 30 ms.
    EXPECT_EQ(clock.now(), std::chrono::nanoseconds(30ms));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ManualClock, RepeatingTimersFireEachIntervalUntilCancelled)
{
    ManualClock clock;
    QObject context;
    int ticks = 0;
    TaskHandle timer = clock.every(100ms, &context, [&] { ++ticks; });
    EXPECT_EQ(clock.repeatingCount(), 1);
    // Ticks fall at 100, 200 and so on up to 1000 ms, which makes 10. The next tick, due at 1100
    // ms, is not reached.
    clock.advance(1050ms);
    EXPECT_EQ(ticks, 10);
    timer.cancel();
    clock.advance(1s);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(clock.repeatingCount(), 0);
}

TEST(ManualClock, EventsPostedByATimerAreDeliveredBeforeTheNextOne)
{
    ManualClock clock;
    QObject context;
    std::vector<QString> order;
    clock.after(10ms, &context, [&] {
        order.push_back(QStringLiteral("timer"));
        // Posted from inside the timer callback as a queued call.
        QMetaObject::invokeMethod(&context, [&] { order.push_back(QStringLiteral("posted")); }, Qt::QueuedConnection);
    });
    clock.after(20ms, &context, [&] { order.push_back(QStringLiteral("later timer")); });
    // Both timers fall within this one advance, but the posted call runs before the 20 ms timer.
    clock.advance(20ms);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("timer"), QStringLiteral("posted"), QStringLiteral("later timer")}));
}

// MARK: Sleeping

TEST(ClockSleep, SucceedsAfterTheDelay)
{
    ManualClock clock;
    QObject context;
    TaskHandle task;
    std::optional<Result<void>> outcome;
    clock.sleep(25ms, task, &context, [&](Result<void> slept) { outcome = slept; });
    // One millisecond short of the delay.
    clock.advance(24ms);
    EXPECT_FALSE(outcome);
    // The sleep completes exactly at its 25 ms delay.
    clock.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok());
}

TEST(ClockSleep, FailsWithTheCancellationErrorFromTheEventLoopWhenItsTaskIsCancelled)
{
    ManualClock clock;
    QObject context;
    TaskHandle task;
    std::optional<Result<void>> outcome;
    clock.sleep(25ms, task, &context, [&](Result<void> slept) { outcome = slept; });
    // Cancelling removes the sleep's timer and posts the failure; it does not call the completion
    // directly.
    task.cancel();
    EXPECT_FALSE(outcome) << "the completion must not run inside cancel()";
    EXPECT_EQ(clock.pendingCount(), 0);
    drainPostedEvents();
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), Error::cancellation());

    // A sleep of a task that is already cancelled fails the same way, without a timer.
    std::optional<Result<void>> second;
    // The task is already cancelled, so no timer is created and the failure is still posted.
    clock.sleep(25ms, task, &context, [&](Result<void> slept) { second = slept; });
    EXPECT_EQ(clock.pendingCount(), 0);
    drainPostedEvents();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error(), Error::cancellation());
}

// MARK: The system clock

TEST(SystemClock, TimeIsMonotonic)
{
    SystemClock clock;
    auto first = clock.now();
    auto second = clock.now();
    EXPECT_GE(second, first);
}

TEST(SystemClock, FiresSingleShotAndRepeatingTimersButNotCancelledOnes)
{
    SystemClock clock;
    QObject context;
    bool cancelledFired = false;
    bool fired = false;
    int ticks = 0;
    // Cancelled right away, so it must never fire even though its delay is short.
    clock.after(1ms, &context, [&] { cancelledFired = true; }).cancel();
    TaskHandle repeating = clock.every(1ms, &context, [&] { ++ticks; });
    clock.after(20ms, &context, [&] { fired = true; });

    // The 1 ms repeating timer should tick at least three times while the test waits for the 20 ms
    // timer.
    ASSERT_TRUE(processEventsUntil([&] { return fired && ticks >= 3; }));
    EXPECT_FALSE(cancelledFired);
    repeating.cancel();
    int ticksAfterCancel = ticks;
    bool probe = false;
    // Waits another 10 ms after the cancel; the tick count must not change during that wait.
    clock.after(10ms, &context, [&] { probe = true; });
    ASSERT_TRUE(processEventsUntil([&] { return probe; }));
    EXPECT_EQ(ticks, ticksAfterCancel);
}

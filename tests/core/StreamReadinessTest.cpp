/*
 * Runs a StreamReadiness latch through scripted steps, with one parameterized case per script.
 * Each run keeps one TaskHandle and one optional outcome per waiter, indexed by the waiter's
 * number. A wait hands the latch that task and a callback that stores the result, and expect steps
 * read back what was stored. A waiter with no stored outcome has seen nothing yet, and a second
 * answer to the same waiter fails the run.
 */
#include "StreamReadiness.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// What a waiter has been told so far.
enum class Seen { nothing, success, cancellation, otherError };

// One step of a latch's life: something done to it, or what one waiter must have seen by then.
// Waiters are numbered in the order of their waits; each waits with a task of its own.
struct Step
{
    enum class Action { open, cancel, wait, waitWithCancelledTask, cancelTask, dropLatch, expect };
    Action action;
    // Index into the run's tasks and outcomes; open, cancel and dropLatch do not use it.
    int waiter = 0;
    Seen seen = Seen::nothing;
};

constexpr Step open{Step::Action::open};
constexpr Step cancel{Step::Action::cancel};
constexpr Step dropLatch{Step::Action::dropLatch};
// The number must equal the count of earlier waits, which the run asserts.
constexpr Step wait(int waiter) { return {Step::Action::wait, waiter}; }
constexpr Step waitWithCancelledTask(int waiter) { return {Step::Action::waitWithCancelledTask, waiter}; }
constexpr Step cancelTask(int waiter) { return {Step::Action::cancelTask, waiter}; }
constexpr Step expect(int waiter, Seen seen) { return {Step::Action::expect, waiter, seen}; }

struct LatchRun
{
    const char *name;
    std::vector<Step> steps;
};

// Lets googletest print a parameter by its name instead of its bytes.
void PrintTo(const LatchRun &run, std::ostream *out)
{
    *out << run.name;
}

const char *describe(Seen seen)
{
    switch (seen) {
    case Seen::nothing: return "nothing";
    case Seen::success: return "success";
    case Seen::cancellation: return "cancellation";
    case Seen::otherError: return "another error";
    }
    return "?";
}

// An empty optional means the callback has not run; an error counts as cancellation only if it
// equals Error::cancellation().
Seen seenFrom(const std::optional<Result<void>> &outcome)
{
    if (!outcome)
        return Seen::nothing;
    if (outcome->ok())
        return Seen::success;
    return outcome->error() == Error::cancellation() ? Seen::cancellation : Seen::otherError;
}

class StreamReadinessRun : public testing::TestWithParam<LatchRun>
{
};

}

TEST_P(StreamReadinessRun, EndsAsItsStepsSay)
{
    std::shared_ptr<StreamReadiness> latch = StreamReadiness::create();
    std::vector<TaskHandle> tasks;
    std::vector<std::optional<Result<void>>> outcomes;

    const std::vector<Step> &steps = GetParam().steps;
    for (size_t index = 0; index < steps.size(); ++index) {
        const Step &step = steps[index];
        // Failures report the step's 1-based position in the script.
        SCOPED_TRACE(testing::Message() << "step " << index + 1);
        switch (step.action) {
        case Step::Action::open:
            latch->open();
            break;
        case Step::Action::cancel:
            latch->cancel();
            break;
        case Step::Action::wait:
        case Step::Action::waitWithCancelledTask: {
            ASSERT_EQ(step.waiter, int(tasks.size())) << "waiters are numbered in order";
            // The callback below captures the outcomes vector by reference and the waiter by
            // index, so a later emplace_back that reallocates the vector does not leave the
            // callback pointing at a moved element.
            tasks.emplace_back();
            outcomes.emplace_back();
            if (step.action == Step::Action::waitWithCancelledTask)
                tasks.back().cancel();
            latch->wait(tasks.back(), [&outcomes, waiter = step.waiter](Result<void> result) {
                ASSERT_FALSE(outcomes[waiter]) << "a waiter is answered once";
                outcomes[waiter] = result;
            });
            break;
        }
        case Step::Action::cancelTask:
            tasks.at(step.waiter).cancel();
            break;
        case Step::Action::dropLatch:
            // Releases the run's reference to the latch while a waiter may still be pending.
            latch.reset();
            break;
        case Step::Action::expect:
            // at() throws if the waiter never waited, so a script that expects something of an
            // unknown waiter fails.
            EXPECT_EQ(seenFrom(outcomes.at(step.waiter)), step.seen)
                << "waiter " << step.waiter << " should have seen " << describe(step.seen);
            break;
        }
    }
}

// Cancelling a waiting task also cancels the latch, so waiter 1 still sees cancellation after a
// later open. A task cancelled before its wait fails only that wait, and waiter 1 is then answered
// by the next open. Once the latch is dropped, cancelling the task answers no one.
INSTANTIATE_TEST_SUITE_P(
    Runs, StreamReadinessRun,
    testing::Values(
        LatchRun{"OpenBeforeWaitReturnsAtOnce", {open, wait(0), expect(0, Seen::success)}},
        LatchRun{"OpenDuringTheWaitResumesTheWaiter",
                 {wait(0), expect(0, Seen::nothing), open, expect(0, Seen::success)}},
        LatchRun{"OpenTwiceOrCancelAfterOpenChangesNothing", {open, open, cancel, wait(0), expect(0, Seen::success)}},
        LatchRun{"CancelBeforeTheWaitFailsItAndALaterOpenChangesNothing",
                 {cancel, wait(0), expect(0, Seen::cancellation), open, wait(1), expect(1, Seen::cancellation)}},
        LatchRun{"CancelDuringTheWaitFailsTheWaiter",
                 {wait(0), cancel, expect(0, Seen::cancellation), open, wait(1), expect(1, Seen::cancellation)}},
        LatchRun{"CancellingTheWaitingTaskFailsTheWaitAndTheLatchForGood",
                 {wait(0), cancelTask(0), expect(0, Seen::cancellation), open, wait(1),
                  expect(1, Seen::cancellation)}},
        LatchRun{"AnAlreadyCancelledTaskFailsWithoutTouchingTheLatch",
                 {waitWithCancelledTask(0), expect(0, Seen::cancellation), wait(1), expect(1, Seen::nothing), open,
                  expect(1, Seen::success)}},
        LatchRun{"AWaitingTaskThatOutlivesItsLatchIsHarmless",
                 {wait(0), dropLatch, cancelTask(0), expect(0, Seen::nothing)}}),
    [](const testing::TestParamInfo<LatchRun> &info) { return info.param.name; });

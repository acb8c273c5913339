/*
 * Tests PasteReadiness::wait. The wait checks an isCurrent question and an isFrontmost question,
 * asks for activation when needed, and sleeps between polls. It reports ready or not ready through
 * a completion. Parameterized cases script each question's answers with ScriptedCheck, record
 * every sleep delay, and finish each sleep at once, so the whole wait runs inside one call.
 * Further tests drive clockSleep with a ManualClock to check cancellation and the overall time
 * limit.
 */
#include "ManualClock.h"
#include "PasteReadiness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {
// Answers a question from a script: the n-th call gets the n-th answer, the last one repeats.
struct ScriptedCheck
{
    std::vector<bool> answers;
    int calls = 0;
    bool ask()
    {
        // The index is clamped to the last answer, so a one-element script gives the same answer
        // every time; answers must not be empty.
        bool answer = answers[std::min<size_t>(size_t(calls), answers.size() - 1)];
        ++calls;
        return answer;
    }
};

struct PasteWaitCase
{
    const char *name;
    std::vector<bool> isCurrent;
    std::vector<bool> isFrontmost;
    bool activateAccepted;
    bool expectedReady;
    std::vector<std::chrono::milliseconds> expectedSleeps;
    // These are the number of activation requests and of isFrontmost questions the wait must make.
    int expectedActivations;
    int expectedFrontmostQuestions;
};

void PrintTo(const PasteWaitCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<std::chrono::milliseconds> polls(int count)
{
    // Each poll sleeps 25 ms, so polls(10) stands for ten 25 ms sleeps.
    return std::vector<std::chrono::milliseconds>(size_t(count), 25ms);
}

std::vector<std::chrono::milliseconds> operator+(std::vector<std::chrono::milliseconds> a,
                                                 const std::vector<std::chrono::milliseconds> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<bool> repeated(bool value, int count)
{
    return std::vector<bool>(size_t(count), value);
}

std::vector<bool> operator+(std::vector<bool> a, const std::vector<bool> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PasteReadinessWait : public testing::TestWithParam<PasteWaitCase>
{
};
}

TEST_P(PasteReadinessWait, AsksSleepsAndAnswersAsExpected)
{
    const PasteWaitCase &c = GetParam();
    ScriptedCheck isCurrent{c.isCurrent};
    ScriptedCheck isFrontmost{c.isFrontmost};
    int activations = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    std::optional<Result<bool>> outcome;

    PasteReadiness::wait(
        [&] { return isCurrent.ask(); }, [&] { return isFrontmost.ask(); },
        [&] {
            ++activations;
            return c.activateAccepted;
        },
        [&](std::chrono::milliseconds delay, const TaskHandle &, Clock::SleepCompletion done) {
            sleeps.push_back(delay);
            // Finishing the sleep inside the call makes the wait synchronous, so outcome is
            // already set when wait() returns.
            done({});
        },
        TaskHandle(), [&](Result<bool> ready) { outcome = ready; });

    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(outcome->value(), c.expectedReady);
    EXPECT_EQ(sleeps, c.expectedSleeps);
    EXPECT_EQ(activations, c.expectedActivations);
    EXPECT_EQ(isFrontmost.calls, c.expectedFrontmostQuestions);
}

// NeverFrontmost shows the bound: one question before activation plus ten 25 ms polls makes eleven
// questions. When a poll sees the target frontmost, a 50 ms settle follows and the question is
// asked again. In FrontmostAtTheFirstPoll the answers are false, true, true, for three questions.
// In FrontmostAtAPollButNotAfterSettling the answer after settling is false, so the result is not
// ready. isCurrent is asked at the start, between polls and after settling.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteReadinessWait,
    testing::Values(
        PasteWaitCase{"AlreadyFrontmost", {true}, {true}, true, true, {}, 0, 1},
        PasteWaitCase{"NoLongerCurrentAtTheStart", {false}, {true}, true, false, {}, 0, 0},
        PasteWaitCase{"ActivationRefused", {true}, {false}, false, false, {}, 1, 1},
        PasteWaitCase{"FrontmostAtTheFirstPoll", {true}, {false, true, true}, true, true, {25ms, 50ms}, 1, 3},
        PasteWaitCase{"FrontmostAtTheTenthPoll", {true}, repeated(false, 10) + std::vector<bool>{true, true}, true, true,
                      polls(10) + std::vector{50ms}, 1, 12},
        PasteWaitCase{"NeverFrontmost", {true}, {false}, true, false, polls(10), 1, 11},
        PasteWaitCase{"FrontmostAtAPollButNotAfterSettling", {true}, {false, false, true, false}, true, false,
                      {25ms, 25ms, 50ms}, 1, 4},
        PasteWaitCase{"SessionChangedWhileSettling", {true, true, false}, {false, true}, true, false, {25ms, 50ms}, 1, 2},
        PasteWaitCase{"NoLongerCurrentBetweenPolls", {true, true, true, false}, {false}, true, false, polls(3), 1, 3}),
    [](const testing::TestParamInfo<PasteWaitCase> &info) { return info.param.name; });

TEST(PasteReadiness, ACancelledTaskFailsBeforeAskingAnything)
{
    TaskHandle task;
    task.cancel();
    int questions = 0;
    std::optional<Result<bool>> outcome;
    PasteReadiness::wait(
        [&] { return ++questions, true; }, [&] { return ++questions, true; }, [&] { return ++questions, true; },
        [](std::chrono::milliseconds, const TaskHandle &, Clock::SleepCompletion done) { done({}); }, task,
        [&](Result<bool> ready) { outcome = ready; });
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), Error::cancellation());
    EXPECT_EQ(questions, 0);
}

TEST(PasteReadiness, CancellingDuringAClockSleepFailsWithTheCancellationError)
{
    ManualClock clock;
    QObject context;
    TaskHandle task;
    int frontmostQuestions = 0;
    std::optional<Result<bool>> outcome;
    PasteReadiness::wait([] { return true; }, [&] { return ++frontmostQuestions, false; }, [] { return true; },
                         PasteReadiness::clockSleep(clock, &context), task,
                         [&](Result<bool> ready) { outcome = ready; });
    // By 60 ms the polls at 25 and 50 ms have run, so the first question plus two polls make
    // three.
    clock.advance(60ms); // two polls
    EXPECT_EQ(frontmostQuestions, 3);
    EXPECT_FALSE(outcome);

    task.cancel();
    // The cancellation outcome appears only after posted events are processed. Later clock time
    // asks nothing more.
    drainPostedEvents();
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), Error::cancellation());
    clock.advance(1s);
    EXPECT_EQ(frontmostQuestions, 3);
}

TEST(PasteReadiness, TheDefaultSleepGivesUpAboutAQuarterSecondAfterActivation)
{
    ManualClock clock;
    QObject context;
    std::optional<Result<bool>> outcome;
    PasteReadiness::wait([] { return true; }, [] { return false; }, [] { return true; },
                         PasteReadiness::clockSleep(clock, &context), TaskHandle(),
                         [&](Result<bool> ready) { outcome = ready; });
    // Ten 25 ms polls end 250 ms after activation, so at 249 ms there is no result yet, and at 250
    // ms the wait gives up with false.
    clock.advance(249ms);
    EXPECT_FALSE(outcome);
    clock.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->value());
}

/*
 * Tests for the duration text and the level meter of a DictationModel. All timing runs on the
 * harness's manual clock, so each tick happens only when a test advances it. speakAndTick feeds
 * audio and clock time in the same 0.1 s steps, as a live recording would. The tests check how
 * many repeating timers exist as the meter is switched on and off, which signals a refresh emits,
 * and what level and elapsed time a frozen, resumed or ended meter shows.
 */
#include "ModelHarness.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Counts the emissions of one signal.
template<typename Signal>
std::shared_ptr<int> countEmissions(DictationModel &model, Signal signal)
{
    // The counter sits on the heap and is shared, so the lambda's copy and the returned pointer
    // see the same count after this function returns.
    auto count = std::make_shared<int>(0);
    // Using the model as the context object ties the connection's lifetime to the model.
    QObject::connect(&model, signal, &model, [count] { ++*count; });
    return count;
}

// 0.1 s of audio, then one meter tick.
void speakAndTick(ModelHarness &h, int tenths)
{
    // One step is 0.1 s of speech followed by a 100 ms clock advance. For example, 25 steps give
    // 2.5 s of audio and 25 meter ticks.
    for (int i = 0; i < tenths; ++i) {
        h.speak(0.1);
        h.fakes.clock.advance(100ms);
    }
}
}

// Seconds are cut down, not rounded (59.9 gives 00:59), and minutes keep counting past an hour
// instead of wrapping (6000.5 gives 100:00).
TEST(Clock, ShowsWholeMinutesAndSecondsWithoutWrapping)
{
    const std::pair<double, const char16_t *> cases[] = {
        {0, u"00:00"}, {59.9, u"00:59"}, {61, u"01:01"}, {1800, u"30:00"}, {3600, u"60:00"}, {6000.5, u"100:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(DictationModel::clockText(seconds), QString::fromUtf16(text)) << seconds;
}

// Over 2.5 s, the level changes on ticks, but elapsed and clock signal only when a whole second is
// crossed, at 1 s and 2 s. Stopping then sets the exact 2.5 s, clears the level and removes the
// timer.
TEST(LevelMeter, RefreshesTheLevelEveryTickAndTheDurationOncePerWholeSecond)
{
    ModelHarness h;
    h.create(false);
    auto elapsedChanges = countEmissions(h.m(), &DictationModel::elapsedChanged);
    auto clockChanges = countEmissions(h.m(), &DictationModel::clockChanged);
    auto levelChanges = countEmissions(h.m(), &DictationModel::levelChanged);
    h.startRecording();
    EXPECT_EQ(h.fakes.clock.repeatingCount(), 1);

    speakAndTick(h, 25);
    EXPECT_GT(h.m().level(), 0.f);
    EXPECT_GE(*levelChanges, 1);
    EXPECT_EQ(*elapsedChanges, 2) << "once at one second, once at two";
    EXPECT_EQ(*clockChanges, 2);
    EXPECT_GE(h.m().elapsed(), 2.0);
    EXPECT_LT(h.m().elapsed(), 2.5);
    EXPECT_EQ(h.m().clock(), u"00:02"_s);

    h.press(); // stop: the exact duration of the kept recording, the level back to 0
    EXPECT_NEAR(h.m().elapsed(), 2.5, 0.05);
    EXPECT_EQ(h.m().level(), 0.f);
    EXPECT_EQ(h.fakes.clock.repeatingCount(), 0);
}

// Enabling twice in a row or re-enabling after a disable must not stack timers: the count stays at
// one.
TEST(LevelMeter, SwitchingRefreshOffAndOnLeavesExactlyOneTimer)
{
    ModelHarness h;
    h.create(false);
    h.startRecording();
    h.m().setMeterUpdatesEnabled(false);
    EXPECT_EQ(h.fakes.clock.repeatingCount(), 0);
    h.m().setMeterUpdatesEnabled(true);
    h.m().setMeterUpdatesEnabled(true);
    EXPECT_EQ(h.fakes.clock.repeatingCount(), 1);
    h.m().setMeterUpdatesEnabled(false);
    h.m().setMeterUpdatesEnabled(true);
    EXPECT_EQ(h.fakes.clock.repeatingCount(), 1);
}

// With no recording, enabling records the setting only, and no timer of any kind is pending.
TEST(LevelMeter, EnablingWhileIdleOnlySetsTheFlag)
{
    ModelHarness h;
    h.create(false);
    h.m().setMeterUpdatesEnabled(false);
    h.m().setMeterUpdatesEnabled(true);
    EXPECT_EQ(h.fakes.clock.pendingCount(), 0);
}

TEST(LevelMeter, AHiddenWindowFreezesTheMeterUntilShownOrStopped)
{
    ModelHarness h;
    h.create(false);
    h.m().setMeterUpdatesEnabled(false);
    h.startRecording();
    EXPECT_EQ(h.fakes.clock.repeatingCount(), 0);
    speakAndTick(h, 15);
    EXPECT_EQ(h.m().level(), 0.f);
    EXPECT_EQ(h.m().elapsed(), 0);

    h.m().setMeterUpdatesEnabled(true); // shown: refreshed at once
    EXPECT_GT(h.m().level(), 0.f);
    EXPECT_NEAR(h.m().elapsed(), 1.5, 0.05);

    h.m().setMeterUpdatesEnabled(false);
    speakAndTick(h, 10);
    EXPECT_NEAR(h.m().elapsed(), 1.5, 0.05) << "hidden again: keeps its last value";
    h.press();
    EXPECT_NEAR(h.m().elapsed(), 2.5, 0.05) << "the capture's end shows the whole duration";
}

// A session cancelled after 1.2 s has left a nonzero elapsed time. The next session starts hidden,
// so a full second of clock time must move neither its elapsed time nor its level: there is no
// running tick from the new session or a leftover one from the old.
TEST(LevelMeter, TicksOfAnEndedSessionDoNothing)
{
    ModelHarness h;
    h.create(false);
    h.startRecording();
    h.speak(1.2);
    h.m().cancel();
    const double kept = h.m().elapsed();
    ASSERT_GT(kept, 1.0);
    // A new session, hidden: its own meter does not run, and the old one is gone.
    h.m().setMeterUpdatesEnabled(false);
    h.press();
    h.speak(0.5);
    h.fakes.clock.advance(1s);
    EXPECT_EQ(h.m().elapsed(), 0);
    EXPECT_EQ(h.m().level(), 0.f);
}

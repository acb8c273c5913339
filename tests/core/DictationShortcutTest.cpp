/*
 * Tests DictationShortcut and CommandTap. DictationShortcut offers seven shortcuts in picker
 * order, each with a raw value, a title, whether it is a tap on a single modifier key, a device
 * mask and carbon modifiers. Parsing a raw value is exact, and restored falls back to
 * rightCommand. modifierState splits a flags word into whether the chosen key is down and whether
 * any other modifier counts as held. CommandTap follows flag changes over time and reports a tap
 * only for a short, clean press and release of the chosen key.
 */
#include "DictationShortcut.h"
#include "TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Catalogue
{
    DictationShortcut shortcut;
    QString rawValue;
    QString title;
    bool isModifierTap;
    // The per-key bit of the chosen modifier key; it is zero for the two key combinations, which
    // never tap a modifier.
    quint64 deviceMask;
    quint64 familyMask; // side-independent flags that count as another modifier
    // Nonzero only for the two space combinations.
    quint32 carbonModifiers;
};

// Must list the shortcuts in the same order as allCases.
const Catalogue catalogue[] = {
    {DictationShortcut::rightCommand, u"rightCommand"_s, u"Right Super"_s, true, 0x10, 0x8E0000, 0},
    {DictationShortcut::leftCommand, u"leftCommand"_s, u"Left Super"_s, true, 0x8, 0x8E0000, 0},
    {DictationShortcut::rightOption, u"rightOption"_s, u"Right Alt"_s, true, 0x40, 0x960000, 0},
    {DictationShortcut::leftOption, u"leftOption"_s, u"Left Alt"_s, true, 0x20, 0x960000, 0},
    {DictationShortcut::rightControl, u"rightControl"_s, u"Right Ctrl"_s, true, 0x2000, 0x9A0000, 0},
    {DictationShortcut::commandShiftSpace, u"commandShiftSpace"_s, u"Super+Shift+Space"_s, false, 0, 0x9E0000, 768},
    {DictationShortcut::controlOptionSpace, u"controlOptionSpace"_s, u"Ctrl+Alt+Space"_s, false, 0, 0x9E0000, 6144},
};

TEST(DictationShortcut, CatalogueInPickerOrder)
{
    const auto &all = DictationShortcut::allCases();
    ASSERT_EQ(all.size(), std::size(catalogue));
    for (size_t i = 0; i < all.size(); ++i) {
        const Catalogue &expected = catalogue[i];
        const DictationShortcut shortcut = all[i];
        SCOPED_TRACE(expected.rawValue.toStdString());
        EXPECT_EQ(shortcut, expected.shortcut);
        EXPECT_EQ(shortcut.rawValue(), expected.rawValue);
        EXPECT_EQ(shortcut.id(), expected.rawValue);
        EXPECT_EQ(shortcut.title(), expected.title);
        EXPECT_EQ(shortcut.isModifierTap(), expected.isModifierTap);
        EXPECT_EQ(shortcut.deviceMask(), expected.deviceMask);
        EXPECT_EQ(shortcut.carbonModifiers(), expected.carbonModifiers);
        EXPECT_EQ(DictationShortcut::fromRawValue(expected.rawValue), expected.shortcut);
        // For a valid raw value, fromRawValue and restored agree.
        EXPECT_EQ(DictationShortcut::restored(expected.rawValue), expected.shortcut);
    }
    QSet<DictationShortcut> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 7);
}

TEST(DictationShortcut, RawValuesMatchExactly)
{
    // These are near misses of a real raw value: a different case, extra spaces, a title, a prefix
    // or a suffix. fromRawValue rejects every one, and restored falls back to rightCommand.
    for (const QString &text : {u"RightCommand"_s, u"rightcommand"_s, u" rightCommand"_s, u"rightCommand "_s,
                                u""_s, u"right"_s, u"Right Super"_s, u"controlOptionSpace2"_s}) {
        EXPECT_EQ(DictationShortcut::fromRawValue(text), std::nullopt) << text.toStdString();
        EXPECT_EQ(DictationShortcut::restored(text), DictationShortcut::rightCommand) << text.toStdString();
    }
    // No stored value at all also restores to rightCommand.
    EXPECT_EQ(DictationShortcut::restored(std::nullopt), DictationShortcut::rightCommand);
    EXPECT_EQ(DictationShortcut::restored(u"controlOptionSpace"_s), DictationShortcut::controlOptionSpace);
}

// Every flag bit alone, for every shortcut: the chosen key selects; its family's partner key,
// every other per-key bit and the other families count as another modifier; Caps Lock, numeric
// pad and help never count.
TEST(DictationShortcut, ModifierStateOfEverySingleFlag)
{
    // The bits that name single keys. Any of them other than the shortcut's own deviceMask counts
    // as another key held.
    constexpr quint64 perKeyBits = 0x207F;
    for (const Catalogue &expected : catalogue) {
        for (int bit = 0; bit < 64; ++bit) {
            const quint64 flag = quint64(1) << bit;
            const auto state = expected.shortcut.modifierState(flag);
            // For example, for rightCommand, bit 3 gives 0x8. That is leftCommand's device mask
            // and a per-key bit, so other is expected to be true and selected false. For the space
            // combinations deviceMask is zero, so no single flag selects.
            const bool otherKey = (flag & perKeyBits) != 0 && flag != expected.deviceMask;
            EXPECT_EQ(state.selected, flag == expected.deviceMask) << expected.rawValue.toStdString() << " bit " << bit;
            EXPECT_EQ(state.other, otherKey || (flag & expected.familyMask) != 0)
                << expected.rawValue.toStdString() << " bit " << bit;
        }
        // These three flags together must give neither selected nor other, for every shortcut.
        const auto ignored = expected.shortcut.modifierState(0x10000 | 0x200000 | 0x400000);
        EXPECT_EQ(ignored, (DictationShortcut::ModifierState{false, false})) << expected.rawValue.toStdString();
    }
}

TEST(DictationShortcut, ModifierStateOfTypicalFlags)
{
    using S = DictationShortcut;
    const struct
    {
        S shortcut;
        quint64 flags;
        bool selected;
        bool other;
    } cases[] = {
        {S::rightCommand, 0x100010, true, false},  // Command flag plus right Command key
        {S::rightCommand, 0x100018, true, true},   // left Command held as well
        {S::rightCommand, 0x110010, true, false},  // Caps Lock on
        {S::rightCommand, 0x120012, true, true},   // Shift held
        {S::rightCommand, 0x900010, true, true},   // Function held
        {S::rightCommand, 0x0, false, false},
        {S::leftOption, 0x80020, true, false},
        {S::leftOption, 0x80060, true, true},      // right Option counts as another modifier
        {S::leftOption, 0x80040, false, true},
        {S::rightControl, 0x42000, true, false},
        {S::rightControl, 0x42001, true, true},    // left Control
        {S::commandShiftSpace, 0x120008, false, true},
        {S::controlOptionSpace, 0x10000, false, false},
        {S::controlOptionSpace, 0x800000, false, true},
    };
    for (const auto &c : cases) {
        // Compares both fields at once and prints the flags in hex on failure.
        EXPECT_EQ(c.shortcut.modifierState(c.flags), (S::ModifierState{c.selected, c.other}))
            << c.shortcut.rawValue().toStdString() << " 0x" << std::hex << c.flags;
    }
}

// One line of a tap scenario: a flags change with its expected result, or another input.
struct Change
{
    // Whether the chosen key is down after this change.
    bool chosenDown;
    // Whether any other modifier is held after this change.
    bool otherDown;
    // Time stamp of the change in seconds, as the scenario names about one second imply.
    double time;
    // The value flagsChanged is expected to return for this change.
    bool tapped;
};
// Calls cancelChord, which spoils the press currently being followed.
struct CancelChord
{
};
// Calls reset, which forgets the followed press.
struct Reset
{
};
using TapStep = std::variant<Change, CancelChord, Reset>;

struct TapScenario
{
    const char *name;
    std::vector<TapStep> steps;
    // The press time CommandTap still holds at the end, or none.
    std::optional<double> pressedAtAfterwards;
    // Whether the followed press is marked as spoiled at the end.
    bool cancelledAfterwards;
};

// Lets gtest print a scenario by its name in failure messages.
void PrintTo(const TapScenario &scenario, std::ostream *out) { *out << scenario.name; }

class Taps : public testing::TestWithParam<TapScenario>
{
};

TEST_P(Taps, FireOnlyForACleanShortRelease)
{
    // A new tap follows no press and is not cancelled.
    CommandTap tap;
    EXPECT_EQ(tap.pressedAt(), std::nullopt);
    EXPECT_FALSE(tap.cancelled());
    int index = 0;
    for (const TapStep &step : GetParam().steps) {
        // Only a Change checks a return value; the other steps just call the matching method.
        if (const auto *change = std::get_if<Change>(&step))
            EXPECT_EQ(tap.flagsChanged(change->chosenDown, change->otherDown, change->time), change->tapped)
                << "step " << index;
        else if (std::holds_alternative<CancelChord>(step))
            tap.cancelChord();
        else
            tap.reset();
        ++index;
    }
    EXPECT_EQ(tap.pressedAt(), GetParam().pressedAtAfterwards);
    EXPECT_EQ(tap.cancelled(), GetParam().cancelledAfterwards);
}

// For example, a press at 10.0 and a release at 11.0 last exactly one second and still tap, while
// a release at 11.0001 does not. When repeated down changes arrive, the first press at 1.0 is
// kept, so a release at 2.1 comes 1.1 s later and does not tap. A chord or another modifier spoils
// only the current press; the clean press from 2.0 to 2.2 that follows it taps.
INSTANTIATE_TEST_SUITE_P(
    CommandTap, Taps,
    testing::Values(
        TapScenario{"ExactlyOneSecondStillCounts", {Change{true, false, 10.0, false}, Change{false, false, 11.0, true}}, {}, false},
        TapScenario{"LongerThanOneSecond", {Change{true, false, 10.0, false}, Change{false, false, 11.0001, false}}, {}, false},
        TapScenario{"ReleaseStampedBeforeThePress", {Change{true, false, 10.0, false}, Change{false, false, 9.5, false}}, {}, false},
        TapScenario{"PressInsideAChordIsSpoiled",
                    {Change{false, true, 1.0, false}, Change{true, true, 1.1, false}, Change{true, false, 1.2, false},
                     Change{false, false, 1.3, false}},
                    {}, false},
        TapScenario{"ShiftPressedAndReleasedWhileHeld",
                    {Change{true, false, 1.0, false}, Change{true, true, 1.1, false}, Change{true, false, 1.2, false},
                     Change{false, false, 1.3, false}},
                    {}, false},
        TapScenario{"ReleasedTogetherWithAnotherModifierHeld",
                    {Change{true, false, 1.0, false}, Change{false, true, 1.1, false}}, {}, false},
        TapScenario{"KeyPressWhileHeldThenACleanTap",
                    {Change{true, false, 1.0, false}, CancelChord{}, Change{false, false, 1.1, false},
                     Change{true, false, 2.0, false}, Change{false, false, 2.2, true}},
                    {}, false},
        TapScenario{"RepeatedDownChangesKeepTheFirstPress",
                    {Change{true, false, 1.0, false}, Change{true, false, 1.9, false}, Change{false, false, 2.1, false}},
                    {}, false},
        TapScenario{"ReleaseWithNoPressFollowedChangesNothing",
                    {Change{false, true, 1.0, false}, Change{false, false, 1.1, false}, CancelChord{}}, {}, false},
        TapScenario{"PressBeingFollowed", {Change{true, false, 4.5, false}}, 4.5, false},
        TapScenario{"SpoiledPressBeingFollowed", {Change{true, true, 4.5, false}}, 4.5, true},
        TapScenario{"ChordReportedWhileHeld", {Change{true, false, 4.5, false}, CancelChord{}}, 4.5, true},
        TapScenario{"ResetForgetsThePress",
                    {Change{true, false, 1.0, false}, CancelChord{}, Reset{}, Change{false, false, 1.1, false}}, {}, false}),
    [](const testing::TestParamInfo<TapScenario> &info) { return std::string(info.param.name); });
}

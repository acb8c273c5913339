/*
 * Exercises ModifierKeyState, which folds key presses and releases into one flags word. Each test
 * calls update() with a keycode, a keysym and a pressed flag, then reads flags(). The tests rely
 * on update() returning whether the event touched a modifier. They cover each modifier held alone,
 * keys that are ignored, both keys of one family, two physical keys sending one keysym, and
 * presses or releases without a partner.
 */
#include "ModifierKeyState.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
struct Key
{
    const char *name;
    quint32 keycode; // evdev codes of a pc105 keyboard
    quint32 keysym;
    // This is the expected flags() while only this key is held; Caps_Lock counts as a modifier key
    // but sets no flag.
    quint64 flags; // alone, held
};

// Several keysyms share a keycode and the same expected flags, for example Alt_L and Meta_L on 64,
// and three keysyms on 108.
const Key modifierKeys[] = {
    {"Shift_L", 50, 0xffe1, 0x20002},
    {"Shift_R", 62, 0xffe2, 0x20004},
    {"Control_L", 37, 0xffe3, 0x40001},
    {"Control_R", 105, 0xffe4, 0x42000},
    {"Alt_L", 64, 0xffe9, 0x80020},
    {"Meta_L", 64, 0xffe7, 0x80020},
    {"Alt_R", 108, 0xffea, 0x80040},
    {"ISO_Level3_Shift (AltGr)", 108, 0xfe03, 0x80040},
    {"Mode_switch", 108, 0xff7e, 0x80040},
    {"Super_L", 133, 0xffeb, 0x100008},
    {"Super_R", 134, 0xffec, 0x100010},
    {"Caps_Lock", 66, 0xffe5, 0},
};

TEST(ModifierKeyState, EachModifierKeyHeldAloneGivesItsKeyAndFamilyBits)
{
    for (const Key &key : modifierKeys) {
        SCOPED_TRACE(key.name);
        ModifierKeyState state;
        EXPECT_TRUE(ModifierKeyState::isModifierKey(key.keysym));
        EXPECT_TRUE(state.update(key.keycode, key.keysym, true));
        EXPECT_EQ(state.flags(), key.flags);
        EXPECT_TRUE(state.update(key.keycode, key.keysym, false));
        EXPECT_EQ(state.flags(), 0u);
    }
}

TEST(ModifierKeyState, OtherKeysChangeNothing)
{
    ModifierKeyState state;
    // Super_R stays held through the loop, so the final 0x100010 shows that no ignored key cleared
    // or added a bit.
    state.update(134, 0xffec, true);
    for (quint32 keysym : {quint32('a'), quint32(' '), 0xff0du /* Return */, 0xff7fu /* Num_Lock */, 0xffeeu /* Hyper_R */, 0u}) {
        EXPECT_FALSE(ModifierKeyState::isModifierKey(keysym)) << std::hex << keysym;
        EXPECT_FALSE(state.update(38, keysym, true));
        EXPECT_FALSE(state.update(38, keysym, false));
    }
    EXPECT_EQ(state.flags(), 0x100010u);
}

TEST(ModifierKeyState, BothKeysOfAFamilyAndTwoKeysOfOneName)
{
    ModifierKeyState state;
    state.update(133, 0xffeb, true);
    state.update(134, 0xffec, true);
    // 0x100018 is Super_L's 0x100008 and Super_R's 0x100010 combined, so the shared 0x100000
    // survives one release.
    EXPECT_EQ(state.flags(), 0x100018u);
    state.update(133, 0xffeb, false);
    EXPECT_EQ(state.flags(), 0x100010u) << "the family bit stays while the other side is held";

    // Two physical keys that both say Shift_L: the flag holds until both are up.
    state.clear();
    state.update(50, 0xffe1, true);
    // Keycode 94 also sends Shift_L; the flag stays while any keycode sending it is down, so
    // releasing 50 alone leaves 0x20002.
    state.update(94, 0xffe1, true);
    state.update(50, 0xffe1, false);
    EXPECT_EQ(state.flags(), 0x20002u);
    state.update(94, 0xffe1, false);
    EXPECT_EQ(state.flags(), 0u);
}

TEST(ModifierKeyState, ARepeatedPressAndAReleaseWithoutPressAreHarmless)
{
    ModifierKeyState state;
    state.update(62, 0xffe2, true);
    // The second press is a repeat, and a single release still clears the flag.
    state.update(62, 0xffe2, true);
    state.update(62, 0xffe2, false);
    EXPECT_EQ(state.flags(), 0u);
    state.update(105, 0xffe4, false);
    EXPECT_EQ(state.flags(), 0u);
}
}

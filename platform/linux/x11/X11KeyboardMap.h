#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The server's core keyboard map at one moment: which keysyms each keycode carries (groups 1 and
// 2 as the core protocol lays them out) and which keycodes form the eight modifiers. A plain
// value; X11Connection keeps the current one and replaces it on MappingNotify.
class X11KeyboardMap
{
public:
    X11KeyboardMap() = default;
    // From the replies to GetKeyboardMapping (for every keycode from `firstKeycode` on) and
    // GetModifierMapping.
    X11KeyboardMap(xcb_keycode_t firstKeycode, const xcb_get_keyboard_mapping_reply_t &keyboard,
                   const xcb_get_modifier_mapping_reply_t &modifiers);

    bool isEmpty() const { return m_keysyms.empty(); }
    xcb_keycode_t firstKeycode() const { return m_firstKeycode; }
    xcb_keycode_t lastKeycode() const;
    int keysymsPerKeycode() const { return m_perKeycode; }

    // The keysym in `column` of the keycode (0: group 1 plain, 1: group 1 shifted, 2 and 3: group
    // 2), XCB_NO_SYMBOL when there is none.
    xcb_keysym_t keysym(xcb_keycode_t keycode, int column) const;
    // Every keycode that carries the keysym, those with it in a lower column first (a key that
    // types it unshifted in group 1 comes before one that needs Shift or another group).
    std::vector<xcb_keycode_t> keycodes(xcb_keysym_t keysym) const;
    // The column in which the keycode carries the keysym, if it does.
    std::optional<int> column(xcb_keycode_t keycode, xcb_keysym_t keysym) const;

    // The modifier bits (XCB_MOD_MASK_*) that any key carrying the keysym sets, 0 for none:
    // Alt_L usually gives Mod1, Num_Lock Mod2, Super_L Mod4.
    uint16_t modifierMask(xcb_keysym_t keysym) const;
    // The modifier bits the keycode sets, 0 when it is no modifier key.
    uint16_t modifierMaskOfKeycode(xcb_keycode_t keycode) const;

    // A keycode that carries no keysym and sets no modifier, free to be given a keysym for a
    // moment; none when every keycode is in use.
    std::optional<xcb_keycode_t> unusedKeycode() const;

private:
    xcb_keycode_t m_firstKeycode = 0;
    int m_perKeycode = 0;
    std::vector<xcb_keysym_t> m_keysyms;                 // m_perKeycode per keycode
    std::vector<std::vector<xcb_keycode_t>> m_modifiers; // the eight modifiers' keycodes
};

}

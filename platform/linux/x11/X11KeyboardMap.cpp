/*
 * Copies the server's keyboard and modifier maps into flat vectors and answers lookups on them. It
 * gives the keysym at a keycode and column, every keycode carrying a keysym ordered by column, the
 * modifier bits of a keycode or keysym, and a free keycode. Every keysym lookup goes through
 * keysym(), whose range check turns any out-of-range keycode or column into XCB_NO_SYMBOL.
 */
#include "X11KeyboardMap.h"

#include <algorithm>

namespace platform {

X11KeyboardMap::X11KeyboardMap(xcb_keycode_t firstKeycode, const xcb_get_keyboard_mapping_reply_t &keyboard,
                               const xcb_get_modifier_mapping_reply_t &modifiers)
    : m_firstKeycode(firstKeycode), m_perKeycode(keyboard.keysyms_per_keycode)
{
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(&keyboard);
    // One row of m_perKeycode keysyms per keycode, so keycode k starts at index (k -
    // m_firstKeycode) * m_perKeycode.
    m_keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(&keyboard));

    const xcb_keycode_t *modifierKeycodes = xcb_get_modifier_mapping_keycodes(&modifiers);
    const int perModifier = modifiers.keycodes_per_modifier;
    // The reply holds eight rows of keycodes_per_modifier entries (Shift, Lock, Control, Mod1 to
    // Mod5), so row n stands for bit 1 << n; zero entries are empty slots and are skipped.
    m_modifiers.resize(8);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = modifierKeycodes[modifier * perModifier + i];
            if (keycode != 0)
                m_modifiers[modifier].push_back(keycode);
        }
    }
}

xcb_keycode_t X11KeyboardMap::lastKeycode() const
{
    // Avoids dividing by zero when the map carries no keysyms per keycode.
    if (m_perKeycode == 0)
        return m_firstKeycode;
    // Example: first keycode 8, seven per keycode and 1736 keysyms give 248 rows, so the last
    // keycode is 255; a partial row is dropped by the integer division.
    return static_cast<xcb_keycode_t>(m_firstKeycode + m_keysyms.size() / m_perKeycode - 1);
}

xcb_keysym_t X11KeyboardMap::keysym(xcb_keycode_t keycode, int column) const
{
    if (isEmpty() || keycode < m_firstKeycode || keycode > lastKeycode() || column < 0 || column >= m_perKeycode)
        return XCB_NO_SYMBOL;
    return m_keysyms[(keycode - m_firstKeycode) * m_perKeycode + column];
}

std::optional<int> X11KeyboardMap::column(xcb_keycode_t keycode, xcb_keysym_t keysym) const
{
    for (int column = 0; column < m_perKeycode; ++column) {
        // XCB_NO_SYMBOL never matches, so an empty slot is never reported as carrying a keysym.
        if (keysym != XCB_NO_SYMBOL && this->keysym(keycode, column) == keysym)
            return column;
    }
    return std::nullopt;
}

std::vector<xcb_keycode_t> X11KeyboardMap::keycodes(xcb_keysym_t keysym) const
{
    std::vector<std::pair<int, xcb_keycode_t>> found;
    if (!isEmpty()) {
        // An int counter, because an xcb_keycode_t would wrap from 255 to 0 and never end the
        // loop.
        for (int keycode = m_firstKeycode; keycode <= lastKeycode(); ++keycode) {
            if (const std::optional<int> at = column(static_cast<xcb_keycode_t>(keycode), keysym))
                found.emplace_back(*at, static_cast<xcb_keycode_t>(keycode));
        }
    }
    // Stable, so keycodes with the keysym in the same column stay in ascending keycode order.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<xcb_keycode_t> result;
    for (const auto &[column, keycode] : found)
        result.push_back(keycode);
    return result;
}

uint16_t X11KeyboardMap::modifierMaskOfKeycode(xcb_keycode_t keycode) const
{
    uint16_t mask = 0;
    for (size_t modifier = 0; modifier < m_modifiers.size(); ++modifier) {
        const std::vector<xcb_keycode_t> &keycodes = m_modifiers[modifier];
        if (std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end())
            mask |= static_cast<uint16_t>(1u << modifier);
    }
    return mask;
}

uint16_t X11KeyboardMap::modifierMask(xcb_keysym_t keysym) const
{
    uint16_t mask = 0;
    // Bits of every keycode are merged, so two keys on different modifiers yield both bits.
    for (xcb_keycode_t keycode : keycodes(keysym))
        mask |= modifierMaskOfKeycode(keycode);
    return mask;
}

std::optional<xcb_keycode_t> X11KeyboardMap::unusedKeycode() const
{
    if (isEmpty())
        return std::nullopt;
    // From the top down: the highest keycodes are the ones no real keyboard sends.
    for (int keycode = lastKeycode(); keycode >= m_firstKeycode; --keycode) {
        const auto code = static_cast<xcb_keycode_t>(keycode);
        bool empty = true;
        for (int column = 0; column < m_perKeycode && empty; ++column)
            empty = keysym(code, column) == XCB_NO_SYMBOL;
        if (empty && modifierMaskOfKeycode(code) == 0)
            return code;
    }
    return std::nullopt;
}

}

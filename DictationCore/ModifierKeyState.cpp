/*
 * Turns X11 keysyms of modifier keys into per-key bits and remembers which physical keys are down,
 * keyed by key code, so update() must see each press and its matching release. flags() ORs the
 * bits of the held keys, then adds one family bit for each of the Shift, Control, Option and
 * Command pairs that has a key down.
 */
#include "ModifierKeyState.h"

#include <optional>

namespace {
// keysyms (X11/keysymdef.h)
enum : quint32 {
    Shift_L = 0xffe1, Shift_R = 0xffe2, Control_L = 0xffe3, Control_R = 0xffe4, Caps_Lock = 0xffe5,
    Meta_L = 0xffe7, Meta_R = 0xffe8, Alt_L = 0xffe9, Alt_R = 0xffea, Super_L = 0xffeb, Super_R = 0xffec,
    ISO_Level3_Shift = 0xfe03, Mode_switch = 0xff7e,
};

// Per-key bits of the catalogue's layout.
enum : quint64 {
    leftControl = 0x1, leftShift = 0x2, rightShift = 0x4, leftCommand = 0x8, rightCommand = 0x10,
    leftOption = 0x20, rightOption = 0x40, rightControl = 0x2000,
};

// The bit of a modifier key; 0 for Caps Lock, which changes the flags but never counts.
std::optional<quint64> keyBit(quint32 keysym)
{
    // Left Alt and left Meta share one bit, as do the four right-side names, so two differently
    // named keys on one side light the same bit; Caps Lock maps to 0, so update() accepts it but
    // never holds it.
    switch (keysym) {
    case Shift_L: return leftShift;
    case Shift_R: return rightShift;
    case Control_L: return leftControl;
    case Control_R: return rightControl;
    case Super_L: return leftCommand;
    case Super_R: return rightCommand;
    case Alt_L:
    case Meta_L: return leftOption;
    // AltGr is the right Option key of keyboards that have one.
    case Alt_R:
    case Meta_R:
    case ISO_Level3_Shift:
    case Mode_switch: return rightOption;
    case Caps_Lock: return 0;
    default: return std::nullopt;
    }
}
}

bool ModifierKeyState::isModifierKey(quint32 keysym)
{
    return keyBit(keysym).has_value();
}

bool ModifierKeyState::update(quint32 keycode, quint32 keysym, bool pressed)
{
    const std::optional<quint64> bit = keyBit(keysym);
    if (!bit)
        return false;
    // A release, or any Caps Lock event, removes the key code, and removing a code that is not
    // held changes nothing; pressing a held code again only rewrites its entry.
    if (pressed && *bit != 0)
        m_held.insert(keycode, *bit);
    else
        m_held.remove(keycode);
    return true;
}

quint64 ModifierKeyState::flags() const
{
    quint64 keys = 0;
    for (quint64 bit : m_held)
        keys |= bit;
    const struct
    {
        quint64 keys;
        quint64 family;
    } families[] = {
        {leftShift | rightShift, 0x20000},
        {leftControl | rightControl, 0x40000},
        {leftOption | rightOption, 0x80000},
        {leftCommand | rightCommand, 0x100000},
    };
    quint64 flags = keys;
    for (const auto &f : families) {
        // Example: Shift_R held alone gives keys 0x4, which meets the Shift pair, so flags returns
        // 0x4 | 0x20000 = 0x20004.
        if (keys & f.keys)
            flags |= f.family;
    }
    return flags;
}

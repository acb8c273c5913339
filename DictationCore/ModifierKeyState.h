#pragma once

#include <QHash>
#include <QtGlobal>

// Which modifier keys are held, side by side, in the shortcut catalogue's flag layout. Keys are
// told by their keysym (the X11 / xkb key name that every Linux input path reports) and followed by
// their key code, so two keys with the same name each count until both are up.
class ModifierKeyState
{
public:
    // Whether a press or release of this key changes the modifier flags.
    static bool isModifierKey(quint32 keysym);

    // Records a press or release; returns false and changes nothing for other keys.
    bool update(quint32 keycode, quint32 keysym, bool pressed);
    // Per-key bits of the held keys with their family bits.
    quint64 flags() const;
    void clear() { m_held.clear(); }

private:
    QHash<quint32, quint64> m_held; // key code -> per-key bit
};

#pragma once

#include <QByteArray>

namespace platform {

// The keystroke that pastes in a window. Most programs paste the clipboard on Ctrl+V, but in a
// terminal emulator Ctrl+V sends ^V to the shell.
enum class X11PasteChord {
    controlV,
    // Terminal emulators that paste the clipboard on Ctrl+Shift+V (GNOME Terminal, Konsole …).
    controlShiftV,
    // xterm and rxvt-unicode have no key for the clipboard; Shift+Insert pastes the primary
    // selection, so the text must be put there first.
    shiftInsertFromPrimary,
};

// The chord for a window of this WM_CLASS class (case does not matter); Ctrl+V for every class
// that is not a known terminal emulator.
X11PasteChord pasteChordForWindowClass(const QByteArray &windowClass);

}

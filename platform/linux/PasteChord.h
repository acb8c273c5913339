#pragma once

namespace platform {

// The keystroke that pastes in a window. Most programs paste the clipboard on Ctrl+V, but in a
// terminal emulator Ctrl+V sends ^V to the shell.
enum class PasteChord {
    controlV,
    // Terminal emulators that paste the clipboard on Ctrl+Shift+V (GNOME Terminal, Konsole …).
    controlShiftV,
    // xterm and the rxvt family have no key for the clipboard; Shift+Insert pastes the primary
    // selection, so the text must be put there first. A poster that cannot fill the primary
    // selection posts nothing and says so: the keys would paste whatever was selected before.
    shiftInsertFromPrimary,
};

}

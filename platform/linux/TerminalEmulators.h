#pragma once

#include "DesktopEntryIndex.h"
#include "PasteChord.h"

#include <QString>

#include <optional>

namespace platform {

// Decides the paste chord of the window a paste goes to, on X11 and Wayland alike, from what is
// known of it:
//  1. a table of terminal emulators with their own chord (xterm's Shift+Insert among them);
//  2. the application's desktop entry: a TerminalEmulator category means Ctrl+Shift+V, any other
//     entry Ctrl+V — editors with a terminal inside (VS Code, Kate) hold pseudo-terminals too;
//  3. without an entry, a window whose own process holds a pseudo-terminal master is a terminal.
// Children of the window's process are not asked: a program that runs a shell for some task of
// its own is no terminal emulator. Not thread-safe; cheap after the first call, which reads the
// desktop entries.
class TerminalEmulators
{
public:
    // What is known of the target window; any part may be missing.
    struct Window
    {
        QString windowClass = {}; // X11: the class part of WM_CLASS
        QString appId = {};       // Wayland: the toplevel's app id (for Xwayland windows their class)
        std::optional<qint64> localProcessId = {}; // only for a process on this machine
    };

    // With the desktop entries of standardApplicationFolders().
    TerminalEmulators();
    explicit TerminalEmulators(QStringList applicationFolders);

    PasteChord chordFor(const Window &window);

private:
    std::optional<PasteChord> chordFromTable(const Window &window) const;
    std::optional<PasteChord> chordFromDesktopEntry(const Window &window);

    DesktopEntryIndex m_desktopEntries;
};

}

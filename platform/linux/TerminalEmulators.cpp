/*
 * Picks the key chord that pastes into a given window by trying three sources in turn: the fixed
 * table of window classes and app ids, then the desktop entry that the app id or window class
 * names, then whether the window's own local process holds a pseudo-terminal master. The first
 * source that knows the window decides, and a window that none of them knows gets plain Ctrl+V.
 * Only the desktop-entry step reads or changes state, the index kept in m_desktopEntries.
 */
#include "TerminalEmulators.h"

#include "PseudoTerminalMaster.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
// X11 window classes and Wayland app ids, lower case, of terminal emulators people use; the
// desktop entry and the pseudo-terminal check find the others. The rxvt family needs this table:
// its chord is not Ctrl+Shift+V.
constexpr std::array<std::pair<const char *, PasteChord>, 26> knownTerminals{{
    {"xterm", PasteChord::shiftInsertFromPrimary},
    {"uxterm", PasteChord::shiftInsertFromPrimary},
    {"urxvt", PasteChord::shiftInsertFromPrimary},
    {"rxvt", PasteChord::shiftInsertFromPrimary},
    {"aterm", PasteChord::shiftInsertFromPrimary},
    {"eterm", PasteChord::shiftInsertFromPrimary},
    {"gnome-terminal", PasteChord::controlShiftV},
    {"gnome-terminal-server", PasteChord::controlShiftV},
    {"org.gnome.terminal", PasteChord::controlShiftV},
    {"konsole", PasteChord::controlShiftV},
    {"org.kde.konsole", PasteChord::controlShiftV},
    {"xfce4-terminal", PasteChord::controlShiftV},
    {"mate-terminal", PasteChord::controlShiftV},
    {"lxterminal", PasteChord::controlShiftV},
    {"qterminal", PasteChord::controlShiftV},
    {"terminator", PasteChord::controlShiftV},
    {"tilix", PasteChord::controlShiftV},
    {"com.gexperts.tilix", PasteChord::controlShiftV},
    {"alacritty", PasteChord::controlShiftV},
    {"kitty", PasteChord::controlShiftV},
    {"wezterm", PasteChord::controlShiftV},
    {"org.wezfurlong.wezterm", PasteChord::controlShiftV},
    {"st-256color", PasteChord::controlShiftV},
    {"terminology", PasteChord::controlShiftV},
    {"foot", PasteChord::controlShiftV},
    {"footclient", PasteChord::controlShiftV},
}};

// Matches without regard to case by lowering the name before comparing it with the table's
// lower-case keys, so "XTerm" becomes "xterm" and yields Shift+Insert from the primary selection.
// An empty name answers nothing and is never compared.
std::optional<PasteChord> lookUp(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    // QByteArray compares its bytes with the table's C string, so equal text matches even though
    // the pointers differ.
    const QByteArray key = name.toLower().toUtf8();
    for (const auto &[terminal, chord] : knownTerminals) {
        if (key == terminal)
            return chord;
    }
    return std::nullopt;
}
}

TerminalEmulators::TerminalEmulators() : TerminalEmulators(DesktopEntryIndex::standardApplicationFolders()) {}

TerminalEmulators::TerminalEmulators(QStringList applicationFolders) : m_desktopEntries(std::move(applicationFolders)) {}

PasteChord TerminalEmulators::chordFor(const Window &window)
{
    // The table comes first so that an rxvt-family window keeps its Shift+Insert even when its
    // desktop entry carries the TerminalEmulator category, which would otherwise give
    // Ctrl+Shift+V.
    if (const std::optional<PasteChord> chord = chordFromTable(window))
        return *chord;
    if (const std::optional<PasteChord> chord = chordFromDesktopEntry(window))
        return *chord;
    // Reached only when neither the table nor any desktop entry knows the window; without a local
    // process id this step is skipped and the window gets Ctrl+V.
    if (window.localProcessId && holdsPseudoTerminalMaster(*window.localProcessId))
        return PasteChord::controlShiftV;
    return PasteChord::controlV;
}

// Tries the app id before the window class; lookUp answers nothing for an empty name, so an X11
// window with only a class, or a Wayland one with only an app id, can still match.
std::optional<PasteChord> TerminalEmulators::chordFromTable(const Window &window) const
{
    if (const std::optional<PasteChord> chord = lookUp(window.appId))
        return chord;
    return lookUp(window.windowClass);
}

std::optional<PasteChord> TerminalEmulators::chordFromDesktopEntry(const Window &window)
{
    // The app id names the entry by convention; a window class only sometimes does.
    std::optional<DesktopEntry> entry = m_desktopEntries.find(window.appId);
    if (!entry)
        entry = m_desktopEntries.find(window.windowClass);
    if (!entry)
        return std::nullopt;
    // Any entry that was found decides the answer, even one without the category, so the
    // pseudo-terminal check is never reached for an application that has an entry.
    return entry->categories.contains(u"TerminalEmulator"_s) ? PasteChord::controlShiftV : PasteChord::controlV;
}

}

#include "X11PasteChord.h"

#include <array>
#include <utility>

namespace platform {

namespace {
// WM_CLASS class names, lower case. One row per terminal emulator people use on X11; a program
// missing here gets Ctrl+V.
constexpr std::array<std::pair<const char *, X11PasteChord>, 18> terminals{{
    {"xterm", X11PasteChord::shiftInsertFromPrimary},
    {"uxterm", X11PasteChord::shiftInsertFromPrimary},
    {"urxvt", X11PasteChord::shiftInsertFromPrimary},
    {"gnome-terminal", X11PasteChord::controlShiftV},
    {"gnome-terminal-server", X11PasteChord::controlShiftV},
    {"konsole", X11PasteChord::controlShiftV},
    {"xfce4-terminal", X11PasteChord::controlShiftV},
    {"mate-terminal", X11PasteChord::controlShiftV},
    {"lxterminal", X11PasteChord::controlShiftV},
    {"qterminal", X11PasteChord::controlShiftV},
    {"terminator", X11PasteChord::controlShiftV},
    {"tilix", X11PasteChord::controlShiftV},
    {"alacritty", X11PasteChord::controlShiftV},
    {"kitty", X11PasteChord::controlShiftV},
    {"wezterm", X11PasteChord::controlShiftV},
    {"org.wezfurlong.wezterm", X11PasteChord::controlShiftV},
    {"st-256color", X11PasteChord::controlShiftV},
    {"terminology", X11PasteChord::controlShiftV},
}};
}

X11PasteChord pasteChordForWindowClass(const QByteArray &windowClass)
{
    const QByteArray name = windowClass.toLower();
    for (const auto &[terminalClass, chord] : terminals) {
        if (name == terminalClass)
            return chord;
    }
    return X11PasteChord::controlV;
}

}

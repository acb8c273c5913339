#pragma once

#include <QString>

#include <optional>

// What the session keeps the shortcut from doing, with the advice shown instead of the usual
// texts. Empty where the desktop's own services decide (X11).
struct ShortcutLimits
{
    // Shown when a key tapped on its own is chosen: the session lets no program watch it.
    std::optional<QString> taps;
    // Shown when a combination is chosen: the session lets no program claim it.
    std::optional<QString> chords;

    // A Wayland session: no program sees another's keys, and claiming a combination waits for
    // the desktop's shortcut service; the desktop's own binding of `voxtrel --toggle` works.
    static ShortcutLimits wayland()
    {
        return {.taps = QStringLiteral("Wayland doesn’t let apps watch a key tapped on its own. Choose a combination, "
                                       "or bind “voxtrel --toggle” to a key in your desktop’s keyboard settings."),
                .chords = QStringLiteral("Wayland doesn’t let apps claim this shortcut yet. Bind “voxtrel --toggle” to a "
                                         "key in your desktop’s keyboard settings.")};
    }
};

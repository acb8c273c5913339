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
    // Where the desktop answers a claimed combination later (its shortcut portal): shown while
    // it has not answered, when it declined, and when it cannot bind one at all.
    std::optional<QString> chordWaiting;
    std::optional<QString> chordDeclined;
    std::optional<QString> chordUnsupported;

    // A Wayland session: no program sees another's keys, and claiming a combination waits for
    // the desktop's shortcut service; the desktop's own binding of `voxtrel --toggle` works.
    static ShortcutLimits wayland()
    {
        ShortcutLimits limits;
        limits.taps = QStringLiteral("Wayland doesn’t let apps watch a key tapped on its own. Choose a combination, "
                                     "or bind “voxtrel --toggle” to a key in your desktop’s keyboard settings.");
        limits.chords = QStringLiteral("Wayland doesn’t let apps claim this shortcut yet. Bind “voxtrel --toggle” to a "
                                       "key in your desktop’s keyboard settings.");
        return limits;
    }

    // A Wayland session whose combinations go through the desktop's shortcut portal: the
    // desktop decides, and where it cannot or will not, its own binding of `voxtrel --toggle`
    // still works.
    static ShortcutLimits waylandPortal()
    {
        return {.taps = wayland().taps,
                .chords = std::nullopt,
                .chordWaiting = QStringLiteral("Waiting for your desktop to allow this shortcut…"),
                .chordDeclined = QStringLiteral("Your desktop didn’t allow this shortcut. Choose it again to ask once "
                                                "more, or bind “voxtrel --toggle” to a key in your desktop’s keyboard "
                                                "settings."),
                .chordUnsupported = QStringLiteral("Your desktop doesn’t let apps claim shortcuts. Bind “voxtrel "
                                                   "--toggle” to a key in your desktop’s keyboard settings.")};
    }
};

#pragma once

#include "CommandShortcuts.h"
#include "DictationShortcut.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The command a desktop's own key binding runs to start and stop recording.
inline const QString toggleCommand = QStringLiteral("voxtrel --toggle");
// The name the command's shortcut gets in the desktop's list.
inline const QString toggleShortcutName = QStringLiteral("Voxtrel: Start / stop recording");

// How to bind the toggle command on the desktop named by XDG_CURRENT_DESKTOP (a colon-separated
// list, most specific first), in that desktop's own words; a general sentence for others.
QString triggerBindingHelp(const QByteArray &currentDesktop);

// The combination in GTK's accelerator notation; none for a key tapped on its own, which
// GNOME's shortcuts cannot bind.
std::optional<QString> gtkAccelerator(DictationShortcut shortcut);

// What adding the command to GNOME's keyboard shortcuts came to, for `shortcut`'s title.
QString commandShortcutOutcomeText(const platform::CommandShortcuts::Outcome &outcome, DictationShortcut shortcut);

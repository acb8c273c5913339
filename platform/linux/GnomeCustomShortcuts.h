#pragma once

#include "CommandShortcuts.h"

#include <QByteArray>

#include <memory>

namespace platform {

// GNOME's custom keyboard shortcuts (Settings → Keyboard → Keyboard Shortcuts → Custom
// Shortcuts), kept in GSettings. An added shortcut gets a path of its own in the list, so no
// entry the user made is ever rewritten; keys that one of GNOME's own or the user's shortcuts
// already uses are refused rather than shared.
class GnomeCustomShortcuts final : public CommandShortcuts
{
public:
    // Null unless `currentDesktop` (XDG_CURRENT_DESKTOP, a colon-separated list) names GNOME and
    // its settings schemas are installed.
    static std::unique_ptr<GnomeCustomShortcuts> create(const QByteArray &currentDesktop);

    Outcome add(const QString &name, const QString &command, const QString &keys) override;

private:
    GnomeCustomShortcuts() = default;
};

}

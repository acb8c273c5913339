#pragma once

#include <QString>

namespace platform {

// The desktop's own list of keyboard shortcuts that run a command: where the desktop keeps one
// a program may add to, the program's trigger can be put there for the user.
class CommandShortcuts
{
public:
    struct Outcome
    {
        enum Kind {
            added,
            // A shortcut already runs the command; `name` and `keys` are that shortcut's.
            alreadyThere,
            // Another of the user's shortcuts uses the keys; it is left as it is.
            keysTaken,
            failed,
        };
        Kind kind;
        QString name = {};
        QString keys = {};
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    virtual ~CommandShortcuts() = default;

    // Adds a shortcut named `name` that runs `command` on `keys` (in GTK's accelerator notation,
    // "<Super><Shift>space"), unless one of the user's shortcuts runs the command or uses the keys.
    virtual Outcome add(const QString &name, const QString &command, const QString &keys) = 0;
};

}

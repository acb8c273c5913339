#pragma once

#include <QString>

#include <functional>

namespace platform {

// The program's copies on the user's desktop session, known by the application id. A copy can
// be found once its launch has finished; a later start asks it to show its window and ends.
// GUI thread.
class ProgramInstances
{
public:
    // The activation token lets the window take the focus; empty when the desktop gave none.
    using ActivationHandler = std::function<void(const QString &activationToken)>;
    // A named action asked of the running copy, such as the shortcut's toggle.
    using ActionHandler = std::function<void(const QString &action)>;

    virtual ~ProgramInstances() = default;

    // Asks a running copy, if there is one, to bring its window forward, handing on this
    // start's activation token; answers whether a copy was found and asked.
    virtual bool activateRunningCopy() = 0;
    // Makes this copy the one later starts find; `activate` runs for each of their requests to
    // come forward, `runAction` for each action they ask for.
    virtual void acceptActivations(ActivationHandler activate, ActionHandler runAction) = 0;
};

}

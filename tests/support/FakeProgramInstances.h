#pragma once

#include "ProgramInstances.h"

#include <QStringList>

// A desktop session on which the test decides whether another copy runs. Remembers the requests
// to activate it and the handler this copy offered; `activate()` plays a later start.
class FakeProgramInstances final : public platform::ProgramInstances
{
public:
    bool otherCopyRunning = false;
    int activationRequests = 0;
    ActivationHandler handler;
    ActionHandler actionHandler;

    bool activateRunningCopy() override
    {
        ++activationRequests;
        return otherCopyRunning;
    }
    void acceptActivations(ActivationHandler accept, ActionHandler runAction) override
    {
        handler = std::move(accept);
        actionHandler = std::move(runAction);
    }

    void activate(const QString &activationToken = {}) const { handler(activationToken); }
};

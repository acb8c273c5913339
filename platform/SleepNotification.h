#pragma once

#include "Installation.h"

#include <functional>
#include <memory>

namespace platform {

// Tells when the machine is about to sleep. GUI thread; the handler runs there.
class SleepNotification
{
public:
    virtual ~SleepNotification() = default;

    // Runs `handler` each time the machine is about to sleep, until the result is destroyed.
    // Where the system does not say, the handler never runs.
    virtual std::unique_ptr<Installation> onWillSleep(std::function<void()> handler) = 0;
};

}

#pragma once

namespace platform {

// Something this program has installed with the system (a hot key, a handler, an event
// monitor); destroying it removes it again at once.
class Installation
{
public:
    virtual ~Installation() = default;
};

}

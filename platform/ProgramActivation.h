#pragma once

namespace platform {

// Brings this program's own window to the front, ahead of other applications.
class ProgramActivation
{
public:
    virtual ~ProgramActivation() = default;
    virtual void bringToFront() = 0;
};

}

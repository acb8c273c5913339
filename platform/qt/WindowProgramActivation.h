#pragma once

#include "ProgramActivation.h"

namespace platform {

// Raises and activates this program's visible top-level windows.
class WindowProgramActivation final : public ProgramActivation
{
public:
    void bringToFront() override;
};

}

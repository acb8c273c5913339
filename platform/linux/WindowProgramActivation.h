#pragma once

#include "platform/ProgramActivation.h"

// Raises and activates this program's visible top-level windows.
class WindowProgramActivation final : public platform::ProgramActivation
{
public:
    void bringToFront() override;
};

#pragma once

#include "ProgramActivation.h"

// Counts the requests to bring this program to the front.
class FakeProgramActivation final : public platform::ProgramActivation
{
public:
    int count = 0;
    void bringToFront() override { ++count; }
};

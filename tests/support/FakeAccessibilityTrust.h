#pragma once

#include "AccessibilityTrust.h"

class FakeAccessibilityTrust final : public platform::AccessibilityTrust
{
public:
    bool trusted = true;
    bool isTrusted() override { return trusted; }
};

#pragma once

#include "AccessibilityTrust.h"

class FakeAccessibilityTrust final : public platform::AccessibilityTrust
{
public:
    bool trusted = true;
    bool userGranted = false;
    bool isTrusted() override { return trusted; }
    bool isUserGranted() override { return userGranted; }
};

#pragma once

#include "AccessibilityTrust.h"

namespace platform {

// Stands in until input events can be posted to other applications: never trusted.
class UntrustedAccessibility final : public AccessibilityTrust
{
public:
    bool isTrusted() override { return false; }
    bool isUserGranted() override { return false; }
};

}

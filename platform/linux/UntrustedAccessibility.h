#pragma once

#include "platform/AccessibilityTrust.h"

// Stands in until input events can be posted to other applications: never trusted.
class UntrustedAccessibility final : public platform::AccessibilityTrust
{
public:
    bool isTrusted() override { return false; }
};

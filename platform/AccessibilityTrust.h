#pragma once

namespace platform {

// Whether this program may post input events to other applications; never prompts.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isTrusted() = 0;
};

}

#pragma once

namespace platform {

// Whether this program may post input events to other applications; never prompts.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isTrusted() = 0;
    // Whether the desktop grants keyboard control as a permission the user gives. Where it does
    // not (posting is simply allowed, or impossible), nothing should send the user to look for one.
    virtual bool isUserGranted() = 0;
    // Whether the desktop can be asked for keyboard control (a consent dialog of its own), and
    // the asking: the answer arrives later through isTrusted(). Only for the user's own request
    // from the settings. Where there is nothing to ask, the settings explain instead.
    virtual bool canRequestUserGrant() { return false; }
    virtual void requestUserGrant() {}
};

}

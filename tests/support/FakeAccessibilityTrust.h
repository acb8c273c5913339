#pragma once

#include "AccessibilityTrust.h"

class FakeAccessibilityTrust final : public platform::AccessibilityTrust
{
public:
    bool trusted = true;
    bool userGranted = false;
    bool requestable = false; // the desktop has a consent of its own to ask for
    int grantRequests = 0;
    bool isTrusted() override { return trusted; }
    bool isUserGranted() override { return userGranted; }
    bool canRequestUserGrant() override { return requestable; }
    void requestUserGrant() override { ++grantRequests; }
};

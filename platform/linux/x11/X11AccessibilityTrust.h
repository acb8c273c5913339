#pragma once

#include "AccessibilityTrust.h"

namespace platform {

class X11Connection;

// On X11 any client may watch the keyboard and post key events once the server offers XInput 2
// and XTest; there is no per-program permission. Trusted while the connection lives and the
// server has both.
class X11AccessibilityTrust final : public AccessibilityTrust
{
public:
    explicit X11AccessibilityTrust(X11Connection &connection) : m_connection(connection) {}
    bool isTrusted() override;
    bool isUserGranted() override { return false; }

private:
    X11Connection &m_connection;
};

}

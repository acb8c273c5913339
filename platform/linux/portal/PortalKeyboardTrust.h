#pragma once

#include "AccessibilityTrust.h"
#include "RemoteDesktopSession.h"

namespace platform::portal {

// Keyboard control is granted while the RemoteDesktop session runs. The desktop's consent is
// one the user gives, so the settings offer to ask for it — there and nowhere else.
class PortalKeyboardTrust final : public AccessibilityTrust
{
public:
    explicit PortalKeyboardTrust(RemoteDesktopSession &session) : m_session(session) {}

    bool isTrusted() override { return m_session.isStarted(); }
    bool isUserGranted() override { return m_session.offersConsent(); }
    bool canRequestUserGrant() override { return m_session.offersConsent(); }
    void requestUserGrant() override { m_session.requestConsent(); }

private:
    RemoteDesktopSession &m_session;
};

}

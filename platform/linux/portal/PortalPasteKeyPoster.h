#pragma once

#include "PasteKeyPoster.h"

namespace platform::portal {

class RemoteDesktopSession;

// Ctrl+V through the RemoteDesktop session's keyboard, as keysyms, so the user's keyboard layout
// does not matter. Every key it pressed is released again, also when a call fails half-way.
// GUI thread.
class PortalPasteKeyPoster final : public PasteKeyPoster
{
public:
    explicit PortalPasteKeyPoster(RemoteDesktopSession &session) : m_session(session) {}
    bool postPaste() override;

private:
    RemoteDesktopSession &m_session;
};

}

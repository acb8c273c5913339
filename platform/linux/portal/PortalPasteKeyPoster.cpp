#include "PortalPasteKeyPoster.h"

#include "RemoteDesktopSession.h"

#include <QList>

namespace platform::portal {

namespace {
constexpr quint32 controlLeft = 0xffe3; // XK_Control_L
constexpr quint32 letterV = 0x0076;     // XK_v
}

bool PortalPasteKeyPoster::postPaste()
{
    if (!m_session.isStarted())
        return false;
    QList<quint32> attempted;
    bool posted = true;
    for (const quint32 key : {controlLeft, letterV}) {
        attempted.append(key);
        if (!m_session.pressKeysym(key, true)) {
            posted = false;
            break;
        }
    }
    // A press that failed may still have reached the compositor, so its key is released too;
    // after a failure without waiting, since the portal may not answer at all.
    for (auto key = attempted.crbegin(); key != attempted.crend(); ++key) {
        if (!posted)
            m_session.releaseKeysymNow(*key);
        else if (!m_session.pressKeysym(*key, false)) {
            posted = false;
            m_session.releaseKeysymNow(*key);
        }
    }
    return posted;
}

}

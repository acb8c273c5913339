#pragma once

#include "RemoteDesktopSession.h"
#include "SystemClock.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <memory>

// Keys typed through the desktop portal's RemoteDesktop interface, which the compositor handles
// like a keyboard's: how a test presses a chord on a desktop without a virtual keyboard (KWin).
// The program's own session, on a connection of its own; it ends with the object.
class RemoteDesktopKeyboard
{
public:
    explicit RemoteDesktopKeyboard(QDBusConnection bus);
    ~RemoteDesktopKeyboard();

    // Starts the session with a keyboard; false when the desktop refused.
    bool start();
    // One keysym going down or up.
    bool key(quint32 keysym, bool pressed);

private:
    SystemClock m_clock;
    QTemporaryDir m_state;
    std::unique_ptr<platform::portal::RemoteDesktopSession> m_session;
};

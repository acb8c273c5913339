#pragma once

#include <QByteArray>

namespace platform {

// The kind of desktop session the program runs in, which decides its window-system adapters.
enum class DisplaySession { x11, wayland };

// From the session's own word (XDG_SESSION_TYPE) first: an X11 session may still have a
// WAYLAND_DISPLAY in its environment, and Qt would pick Wayland from that alone. Without it, a
// WAYLAND_DISPLAY means Wayland.
DisplaySession displaySession(const QByteArray &sessionType, const QByteArray &waylandDisplay);
// The same from this process's environment.
DisplaySession currentDisplaySession();

// The Qt platform plugin for a session; the Wayland one falls back to X11 (Xwayland) where Qt's
// Wayland plugin is missing.
QByteArray qtPlatformFor(DisplaySession session);

// Makes the next application object use the session's platform plugin unless the user chose one
// in QT_QPA_PLATFORM; the choice is kept out of the environment that programs started later
// inherit. Call `choose()` right before the application object is made and `done()` right after.
class QtPlatformChoice
{
public:
    void choose();
    void done();

private:
    bool m_chosen = false;
};

}

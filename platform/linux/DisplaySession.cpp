/*
 * Decides between Wayland and X11 from the environment and, around the creation of the application
 * object, sets QT_QPA_PLATFORM to match unless the user already set it, later removing only a
 * value it set itself.
 */
#include "DisplaySession.h"

#include <QtGlobal>

namespace platform {

DisplaySession displaySession(const QByteArray &sessionType, const QByteArray &waylandDisplay)
{
    if (sessionType == "wayland")
        return DisplaySession::wayland;
    if (sessionType == "x11")
        return DisplaySession::x11;
    // Any other or empty XDG_SESSION_TYPE, such as "tty", falls back on whether WAYLAND_DISPLAY is
    // set.
    return waylandDisplay.isEmpty() ? DisplaySession::x11 : DisplaySession::wayland;
}

DisplaySession currentDisplaySession()
{
    return displaySession(qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
}

QByteArray qtPlatformFor(DisplaySession session)
{
    return session == DisplaySession::wayland ? QByteArrayLiteral("wayland;xcb") : QByteArrayLiteral("xcb");
}

void QtPlatformChoice::choose()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    qputenv("QT_QPA_PLATFORM", qtPlatformFor(currentDisplaySession()));
    // Records that the variable is this object's own, so done() never removes a value the user
    // set.
    m_chosen = true;
}

void QtPlatformChoice::done()
{
    if (m_chosen)
        qunsetenv("QT_QPA_PLATFORM");
    m_chosen = false;
}

}

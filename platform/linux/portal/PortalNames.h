#pragma once

#include <QString>

namespace platform::portal {

// Where xdg-desktop-portal's frontend lives on the session bus: every interface is on one object.
inline QString desktopService() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
inline QString desktopPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
inline QString requestInterface() { return QStringLiteral("org.freedesktop.portal.Request"); }
inline QString sessionInterface() { return QStringLiteral("org.freedesktop.portal.Session"); }

}

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <chrono>
#include <functional>

namespace platform::portal {

// Sends a plain call (one without a Request) to the portal; `done` gets the reply, or an error
// once `deadline` has passed. Nothing runs once `context` is gone.
void callPortal(QDBusConnection bus, const QDBusMessage &call, std::chrono::milliseconds deadline, QObject *context,
                std::function<void(const QDBusMessage &reply)> done);

// Reads the `version` property of one of the portal's interfaces; `done` gets 0 when the
// portal lacks the interface, does not answer, or is not there.
void readInterfaceVersion(QDBusConnection bus, const QString &interface, std::chrono::milliseconds deadline,
                          QObject *context, std::function<void(uint version)> done);

// Tells the portal which desktop entry this program is (`appId`, the entry's name without
// ".desktop"), for portals that ask a program outside a sandbox to say so before any other
// call (org.freedesktop.host.portal.Registry). Where the portal has no such interface there
// is nothing to do; `done` runs either way.
void registerHostApplication(QDBusConnection bus, const QString &appId, std::chrono::milliseconds deadline,
                             QObject *context, std::function<void()> done);

}

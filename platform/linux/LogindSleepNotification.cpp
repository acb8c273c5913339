/*
 * Connects a handler to logind's PrepareForSleep signal on the system bus and returns an
 * installation whose teardown disconnects the same receiver again.
 */
#include "LogindSleepNotification.h"

#include "CallbackInstallation.h"
#include "PrepareForSleepReceiver.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {
const QString service = u"org.freedesktop.login1"_s;
const QString path = u"/org/freedesktop/login1"_s;
const QString interface = u"org.freedesktop.login1.Manager"_s;
const QString signal = u"PrepareForSleep"_s;
}

LogindSleepNotification::LogindSleepNotification(QDBusConnection systemBus) : m_bus(std::move(systemBus)) {}

std::unique_ptr<Installation> LogindSleepNotification::onWillSleep(std::function<void()> handler)
{
    // Shared, so the receiver the bus calls stays alive as long as the returned installation's
    // callback holds its copy.
    auto receiver = std::make_shared<PrepareForSleepReceiver>(std::move(handler));
    // Without a connection nothing is connected, yet an installation is still returned.
    if (m_bus.isConnected())
        m_bus.connect(service, path, interface, signal, receiver.get(), SLOT(prepareForSleep(bool)));
    return std::make_unique<CallbackInstallation>([bus = m_bus, receiver]() mutable {
        bus.disconnect(service, path, interface, signal, receiver.get(), SLOT(prepareForSleep(bool)));
    });
}

}

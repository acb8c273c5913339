/*
 * Knocks at the session and system buses within a time limit and, for one that takes the
 * connection but stays silent, sets its address variable to a transport no library knows, so later
 * connections fail at once; stderr names each bus switched off.
 */
#include "SilentBuses.h"

#include "ApplicationBus.h"
#include "BusKnock.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The address that makes every bus library give up at once: a transport none of them knows.
constexpr char switchedOff[] = "disabled:";

QByteArray systemBusAddress()
{
    // An empty value counts as unset.
    if (const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS"); !address.isEmpty())
        return address;
    return "unix:path=/var/run/dbus/system_bus_socket";
}

bool switchOffIfSilent(const char *variable, const QByteArray &address, const char *name,
                       std::chrono::milliseconds limit)
{
    if (knockAtBus(address.toStdString(), limit) != BusAnswer::silent)
        return false;
    qputenv(variable, switchedOff);
    std::fprintf(stderr, "voxtrel: the %s bus takes connections but does not answer; starting without it.\n", name);
    return true;
}

}

bool switchOffSilentBuses(std::chrono::milliseconds limit)
{
    const bool session = switchOffIfSilent("DBUS_SESSION_BUS_ADDRESS",
                                           QByteArray::fromStdString(ApplicationBus::sessionBusAddress()), "session", limit);
    switchOffIfSilent("DBUS_SYSTEM_BUS_ADDRESS", systemBusAddress(), "system", limit);
    // Only the session bus's outcome is reported to the caller.
    return session;
}

}

/*
 * Small helpers for reaching a running application over D-Bus; they read only the environment and
 * use libdbus for escaping.
 */
#include "ApplicationBus.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <memory>

namespace platform::ApplicationBus {

// Example: "a.b-c" becomes "/a/b_c", and an empty id gives "/".
std::string objectPath(std::string_view applicationId)
{
    std::string path = "/";
    for (const char c : applicationId)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

std::string activationTokenFromEnvironment()
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        // A variable that is set but empty counts as unset, so the next name is tried.
        if (const char *token = std::getenv(name); token && *token)
            return token;
    }
    return {};
}

std::string sessionBusAddress()
{
    if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    // The systemd user bus, where sessions no longer export the variable.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    // The runtime folder may hold characters that a D-Bus address must escape, so its path goes
    // through libdbus's escaping; if escaping fails, the result is an empty address.
    const std::unique_ptr<char, decltype(&dbus_free)> escaped(dbus_address_escape_value(socket.c_str()), &dbus_free);
    return escaped ? "unix:path=" + std::string(escaped.get()) : std::string();
}

}

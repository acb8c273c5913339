#pragma once

#include <string>
#include <string_view>

// How the desktops reach a D-Bus activatable application (org.freedesktop.Application). Plain
// C++ without the toolkit, so that the `voxtrel` command can use it at the cost of libdbus alone.
namespace platform::ApplicationBus {

inline constexpr char interfaceName[] = "org.freedesktop.Application";
// The desktop's name for the shortcut's toggle, as the desktop entry lists it.
inline constexpr char toggleDictationAction[] = "toggle-dictation";

// The object path that belongs to a bus name: "/" and the name with "." as "/", "-" as "_".
std::string objectPath(std::string_view applicationId);

// The token the desktop started this process with (XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID); empty when there was none.
std::string activationTokenFromEnvironment();

// The session bus's address as libdbus expects it; empty when this session has none.
std::string sessionBusAddress();

}

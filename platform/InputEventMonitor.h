#pragma once

#include "Installation.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

// Watches keyboard and pointer input without taking it: the global kind sees what the user types
// and clicks in other applications, the local kind what reaches this program's own windows.
// Used on the GUI thread; handlers run there, never from inside addMonitor(). An installation
// may be destroyed from inside its own handler.
class InputEventMonitor
{
public:
    struct Event
    {
        enum class Type { leftMouseDown, rightMouseDown, keyDown, flagsChanged, scrollWheel, otherMouseDown };

        Type type = Type::keyDown;
        // The modifier keys held after this event, in the shortcut catalogue's bit layout (per-key
        // bits 0x207F, family bits 0x20000..0x800000).
        quint64 modifierFlags = 0;
        // Seconds on a clock that only moves forward within one run.
        double timestamp = 0;
    };
    using Handler = std::function<void(const Event &)>;

    virtual ~InputEventMonitor() = default;

    // Passes every event of the types above to `handler` until the result is destroyed; null
    // when this kind of monitor cannot run here.
    virtual std::unique_ptr<Installation> addMonitor(Handler handler) = 0;
};

}

#pragma once

#include "InputEventMonitor.h"

namespace platform {

// Stands in where the input of other applications cannot be watched (a session without X11).
class UnavailableInputEventMonitor final : public InputEventMonitor
{
public:
    std::unique_ptr<Installation> addMonitor(Handler) override { return nullptr; }
};

}

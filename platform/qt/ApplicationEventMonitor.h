#pragma once

#include "InputEventMonitor.h"

namespace platform {

// This program's own keyboard and pointer input: an event filter on the application that sees
// each event once, as the platform delivers it to one of the program's windows. Modifier keys are
// told apart by side through the keysym the platform reports with every key event (xcb and
// Wayland both do). Needs a QGuiApplication; without one addMonitor() gives null.
class ApplicationEventMonitor final : public InputEventMonitor
{
public:
    std::unique_ptr<Installation> addMonitor(Handler handler) override;
};

}

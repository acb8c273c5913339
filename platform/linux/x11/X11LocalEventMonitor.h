#pragma once

#include "InputEventMonitor.h"

namespace platform {

class X11RawEventMonitor;

// This program's own input on X11. The raw-event monitor hears that input too, so while it is
// watching, the application's events are held back here and each key press reaches the handler
// once; otherwise they pass as they are.
class X11LocalEventMonitor final : public InputEventMonitor
{
public:
    X11LocalEventMonitor(InputEventMonitor &applicationEvents, const X11RawEventMonitor &rawEvents)
        : m_applicationEvents(applicationEvents), m_rawEvents(rawEvents)
    {
    }

    std::unique_ptr<Installation> addMonitor(Handler handler) override;

private:
    InputEventMonitor &m_applicationEvents;
    const X11RawEventMonitor &m_rawEvents;
};

}

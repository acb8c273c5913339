#pragma once

#include "HandlerList.h"
#include "InputEventMonitor.h"

// An event monitor the test feeds: it can refuse to run and delivers events to every handler
// installed at the moment.
class FakeInputEventMonitor final : public platform::InputEventMonitor
{
public:
    bool unavailable = false;

    std::unique_ptr<platform::Installation> addMonitor(Handler handler) override
    {
        ++m_additions;
        return unavailable ? nullptr : m_handlers.add(std::move(handler));
    }

    int monitorCount() const { return int(m_handlers.size()); }
    // Every addMonitor() call, refused ones included.
    int additions() const { return m_additions; }

    void deliver(const Event &event) { m_handlers.call(event); }
    void deliver(Event::Type type, quint64 modifierFlags, double timestamp) { deliver({type, modifierFlags, timestamp}); }

private:
    platform::HandlerList<const Event &> m_handlers;
    int m_additions = 0;
};

#pragma once

#include "InputEventMonitor.h"

#include <QList>

#include <memory>

// An event monitor the test feeds: it can refuse to run and delivers events to every handler
// installed at the moment.
class FakeInputEventMonitor final : public platform::InputEventMonitor
{
public:
    bool unavailable = false;

    std::unique_ptr<platform::Installation> addMonitor(Handler handler) override;

    int monitorCount() const { return int(m_handlers->size()); }
    // Every addMonitor() call, refused ones included.
    int additions() const { return m_additions; }

    void deliver(const Event &event);
    void deliver(Event::Type type, quint64 modifierFlags, double timestamp) { deliver({type, modifierFlags, timestamp}); }

private:
    using Slot = std::shared_ptr<Handler>;
    std::shared_ptr<QList<Slot>> m_handlers = std::make_shared<QList<Slot>>();
    int m_additions = 0;
};

/*
 * Keeps each installed handler in a list and returns an installation whose callback removes it
 * again; deliver() calls the handlers present when delivery starts.
 */
#include "FakeInputEventMonitor.h"

#include "CallbackInstallation.h"

std::unique_ptr<platform::Installation> FakeInputEventMonitor::addMonitor(Handler handler)
{
    ++m_additions;
    if (unavailable)
        return nullptr;
    auto slot = std::make_shared<Handler>(std::move(handler));
    m_handlers->append(slot);
    return std::make_unique<platform::CallbackInstallation>([handlers = m_handlers, slot] { handlers->removeAll(slot); });
}

void FakeInputEventMonitor::deliver(const Event &event)
{
    // A handler may remove itself or others while it runs.
    const QList<Slot> snapshot = *m_handlers;
    for (const Slot &slot : snapshot) {
        // Checked against the live list, so a handler removed by an earlier one in this round is
        // not called.
        if (m_handlers->contains(slot))
            (*slot)(event);
    }
}

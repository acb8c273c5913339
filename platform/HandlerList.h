#pragma once

#include "CallbackInstallation.h"

#include <QList>

#include <functional>
#include <memory>

namespace platform {

// The handlers an adapter calls for one kind of event. Each add() gives the installation that
// removes its handler again; a handler may add or remove handlers, itself included, while it runs.
// The list may be destroyed before the installations it handed out.
template <typename... Args>
class HandlerList
{
public:
    using Handler = std::function<void(Args...)>;

    std::unique_ptr<Installation> add(Handler handler)
    {
        auto slot = std::make_shared<Handler>(std::move(handler));
        m_slots->append(slot);
        return std::make_unique<CallbackInstallation>(
            [weak = std::weak_ptr<QList<Slot>>(m_slots), slot] {
                if (const auto slots = weak.lock())
                    slots->removeAll(slot);
            });
    }

    void call(Args... args) const
    {
        const QList<Slot> snapshot = *m_slots; // handlers added meanwhile wait for the next event
        for (const Slot &slot : snapshot) {
            if (!m_slots->contains(slot))
                continue; // removed by an earlier handler
            const Handler handler = *slot; // survives its own removal
            handler(args...);
        }
    }

    bool isEmpty() const { return m_slots->isEmpty(); }
    qsizetype size() const { return m_slots->size(); }

private:
    using Slot = std::shared_ptr<Handler>;
    std::shared_ptr<QList<Slot>> m_slots = std::make_shared<QList<Slot>>();
};

}

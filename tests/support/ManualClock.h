#pragma once

#include "Clock.h"

#include <QPointer>

#include <memory>
#include <vector>

// A clock that only moves when the test says so. Timers fire in time order (scheduling order for
// equal times), deterministically, inside advance().
class ManualClock final : public Clock
{
public:
    std::chrono::nanoseconds now() const override { return m_now; }
    TaskHandle after(Duration delay, QObject *context, std::function<void()> callback) override;
    TaskHandle every(Duration interval, QObject *context, std::function<void()> callback) override;

    // Moves time forward by `duration`. Posted events are delivered first and after each firing,
    // so everything that would happen meanwhile does.
    void advance(Duration duration);

    // Timers that may still fire: not cancelled, not fired (repeating ones until cancelled), and
    // whose context still exists.
    int pendingCount() const;
    int repeatingCount() const;

private:
    struct Entry
    {
        quint64 order = 0;
        std::chrono::nanoseconds due{};
        Duration interval{}; // zero for a single shot
        QPointer<QObject> context;
        std::function<void()> callback;
        bool cancelled = false;
    };

    TaskHandle schedule(Duration delay, Duration interval, QObject *context, std::function<void()> callback);
    std::shared_ptr<Entry> nextDue(std::chrono::nanoseconds until);
    void purge();

    std::chrono::nanoseconds m_now{};
    quint64 m_nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

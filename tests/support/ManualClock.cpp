/*
 * Keeps a list of scheduled entries, each with a due time and a sequence number. after() and
 * every() both go through schedule(). advance() repeatedly takes the earliest entry due by the
 * target time, moves now to that entry's due time, reschedules or retires it, and runs its
 * callback, delivering posted events around each firing. Cancelling through a handle only marks
 * the entry; purge() drops marked entries and entries whose context is gone before each search.
 */
#include "ManualClock.h"

#include "TestSupport.h"

#include <algorithm>

TaskHandle ManualClock::after(Duration delay, QObject *context, std::function<void()> callback)
{
    return schedule(delay, Duration::zero(), context, std::move(callback));
}

TaskHandle ManualClock::every(Duration interval, QObject *context, std::function<void()> callback)
{
    // A zero interval would be read by schedule() and advance() as a single shot, so every() needs
    // a positive one.
    Q_ASSERT(interval > Duration::zero());
    return schedule(interval, interval, context, std::move(callback));
}

TaskHandle ManualClock::schedule(Duration delay, Duration interval, QObject *context, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    // The sequence number breaks ties between equal due times, so the entry scheduled first fires
    // first.
    entry->order = m_nextOrder++;
    entry->due = m_now + delay;
    entry->interval = interval;
    entry->context = context;
    entry->callback = std::move(callback);
    m_entries.push_back(entry);

    TaskHandle handle;
    // The handle holds only a weak pointer, so it does not keep the entry alive, and cancelling
    // after the entry was purged does nothing.
    handle.onCancel([weak = std::weak_ptr<Entry>(entry)] {
        if (auto cancelled = weak.lock())
            cancelled->cancelled = true;
    });
    return handle;
}

void ManualClock::purge()
{
    // A context that was destroyed reads as null through its QPointer, so its entry goes along
    // with the cancelled ones.
    std::erase_if(m_entries, [](const std::shared_ptr<Entry> &entry) { return entry->cancelled || !entry->context; });
}

std::shared_ptr<ManualClock::Entry> ManualClock::nextDue(std::chrono::nanoseconds until)
{
    purge();
    // For example, with entries due at 5 ms, at 10 ms (order 3) and at 10 ms (order 1), the 5 ms
    // one comes first, then order 1, then order 3.
    auto earliest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
        return a->due != b->due ? a->due < b->due : a->order < b->order;
    });
    // A null result ends advance()'s loop: nothing is left, or nothing is due by `until`.
    if (earliest == m_entries.end() || (*earliest)->due > until)
        return nullptr;
    return *earliest;
}

void ManualClock::advance(Duration duration)
{
    // The target is fixed before any callback runs. Entries that callbacks schedule still fire
    // within this call if they fall due by the target.
    const std::chrono::nanoseconds target = m_now + duration;
    drainPostedEvents();
    while (std::shared_ptr<Entry> entry = nextDue(target)) {
        // Now jumps to each entry's due time, so a callback sees the time it was due rather than
        // the target.
        m_now = entry->due;
        if (entry->interval > Duration::zero()) {
            // A repeating entry gets a new sequence number, so it sorts after others due at the
            // same moment. Every 100 ms, advanced by 250 ms, it fires at 100 and 200 ms and is
            // next due at 300 ms.
            entry->due += entry->interval;
            entry->order = m_nextOrder++;
        } else {
            // A single shot is marked cancelled so the next purge drops it.
            entry->cancelled = true;
        }
        std::function<void()> callback = entry->callback;
        callback();
        drainPostedEvents();
    }
    // Time ends exactly at the target, even when the last firing was earlier.
    m_now = target;
}

int ManualClock::pendingCount() const
{
    // Being const, this cannot purge, so it skips cancelled entries and dead contexts itself.
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const auto &entry) { return !entry->cancelled && entry->context; }));
}

int ManualClock::repeatingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &entry) {
        return !entry->cancelled && entry->context && entry->interval > Duration::zero();
    }));
}

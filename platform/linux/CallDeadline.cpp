/*
 * Destroying the deadline before its limit wakes the watcher early, so the cancellable is
 * cancelled only when the object outlives the limit.
 */
#include "CallDeadline.h"

namespace platform {

CallDeadline::CallDeadline(std::chrono::milliseconds limit)
    : m_cancellable(g_cancellable_new())
{
    m_watcher = std::thread([this, limit] {
        std::unique_lock lock(m_mutex);
        // wait_for returns false only when the limit ran out with m_over still unset; a spurious
        // wakeup just waits on.
        if (!m_ended.wait_for(lock, limit, [this] { return m_over; }))
            g_cancellable_cancel(m_cancellable);
    });
}

CallDeadline::~CallDeadline()
{
    {
        std::lock_guard lock(m_mutex);
        m_over = true;
    }
    m_ended.notify_one();
    // The watcher uses m_cancellable until it returns, so it is joined before the unref.
    m_watcher.join();
    g_object_unref(m_cancellable);
}

}

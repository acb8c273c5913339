#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

// A time limit for blocking GLib calls to a service that may take a call and never answer: its
// cancellable is cancelled once `limit` has passed, which ends every call made with it. A
// watcher thread keeps the time, so the limit holds whichever thread is blocked in the call.
class CallDeadline
{
public:
    explicit CallDeadline(std::chrono::milliseconds limit);
    ~CallDeadline();
    CallDeadline(const CallDeadline &) = delete;
    CallDeadline &operator=(const CallDeadline &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }

private:
    GCancellable *const m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::thread m_watcher;
};

}

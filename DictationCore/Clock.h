#pragma once

#include "Result.h"
#include "TaskHandle.h"

#include <QObject>

#include <chrono>
#include <functional>

// The one seam for time: a monotonic clock and cancellable timers. Callbacks run on the thread
// of their context object and are dropped when the context is destroyed first, so a timer never
// outlives what it would touch.
class Clock
{
public:
    using Duration = std::chrono::milliseconds;
    using SleepCompletion = std::function<void(Result<void>)>;

    virtual ~Clock() = default;

    // Monotonic time since an arbitrary fixed point.
    virtual std::chrono::nanoseconds now() const = 0;
    // Runs `callback` once after `delay`, unless the returned handle is cancelled first.
    virtual TaskHandle after(Duration delay, QObject *context, std::function<void()> callback) = 0;
    // Runs `callback` every `interval` until the returned handle is cancelled.
    virtual TaskHandle every(Duration interval, QObject *context, std::function<void()> callback) = 0;

    // A pause of `task`: `done` runs once, after `delay` with success, or with the
    // task-cancellation error as soon as `task` is cancelled. Never inside this call or inside
    // the task's cancel().
    void sleep(Duration delay, const TaskHandle &task, QObject *context, SleepCompletion done);
};

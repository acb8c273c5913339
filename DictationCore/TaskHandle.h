#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// The handle of one asynchronous task: whoever holds a copy can ask the task to stop, and the
// task's pending waits register hooks that end them when that happens. Copies share one state.
// Used on one thread only (the thread the task runs on).
class TaskHandle
{
public:
    using HookId = quint64;

    TaskHandle();

    // Asks the task to stop: sets the flag, then runs and forgets every registered hook.
    void cancel() const;
    bool isCancelled() const;

    // Runs `hook` once when the task is cancelled; at once when it already is (then returns 0).
    HookId onCancel(std::function<void()> hook) const;
    void removeHook(HookId id) const;

    friend bool operator==(const TaskHandle &a, const TaskHandle &b) { return a.m_state == b.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

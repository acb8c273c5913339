/*
 * Keeps a task's cancellation flag and its pending hooks in one shared state, so every copy of a
 * handle sees the same cancel. Hook ids count up from 1, leaving 0 for a hook that ran at once.
 */
#include "TaskHandle.h"

#include <map>

struct TaskHandle::State
{
    bool cancelled = false;
    HookId nextId = 1;
    std::map<HookId, std::function<void()>> hooks;
};

TaskHandle::TaskHandle()
    : m_state(std::make_shared<State>())
{
}

void TaskHandle::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // A hook may register or remove hooks while it runs, so run a detached copy.
    auto hooks = std::move(m_state->hooks);
    m_state->hooks.clear();
    for (auto &[id, hook] : hooks)
        hook();
}

bool TaskHandle::isCancelled() const
{
    return m_state->cancelled;
}

TaskHandle::HookId TaskHandle::onCancel(std::function<void()> hook) const
{
    if (m_state->cancelled) {
        hook();
        return 0;
    }
    HookId id = m_state->nextId++;
    m_state->hooks.emplace(id, std::move(hook));
    return id;
}

void TaskHandle::removeHook(HookId id) const
{
    // Erasing an unknown id, including 0, does nothing.
    m_state->hooks.erase(id);
}

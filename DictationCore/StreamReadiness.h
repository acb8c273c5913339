#pragma once

#include "Result.h"
#include "TaskHandle.h"

#include <functional>
#include <memory>
#include <optional>

// A one-shot latch between the session and its audio sender: the session opens it when the
// service has accepted the stream and cancels it when the session ends; the sender waits on it.
// Resolved once, never changed afterwards. One thread only.
class StreamReadiness : public std::enable_shared_from_this<StreamReadiness>
{
public:
    using Completion = std::function<void(Result<void>)>;

    // A pending latch.
    static std::shared_ptr<StreamReadiness> create();

    // Resolves with success if pending; otherwise does nothing.
    void open();
    // Resolves with the task-cancellation error if pending; otherwise does nothing.
    void cancel();

    // `done` runs once the latch is opened (success) or failed (its error). When `task` is
    // cancelled first, `done` gets the task-cancellation error and the latch fails for good.
    // `done` may run before wait() returns. One waiter at a time.
    void wait(const TaskHandle &task, Completion done);

private:
    StreamReadiness() = default;
    void resolve(Result<void> outcome);

    struct Waiter
    {
        Completion done;
        TaskHandle task;
        TaskHandle::HookId hook = 0;
    };

    std::optional<Result<void>> m_result;
    std::optional<Waiter> m_waiter;
};

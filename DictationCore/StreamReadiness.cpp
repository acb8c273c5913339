#include "StreamReadiness.h"

std::shared_ptr<StreamReadiness> StreamReadiness::create()
{
    return std::shared_ptr<StreamReadiness>(new StreamReadiness);
}

void StreamReadiness::open()
{
    resolve(Result<void>());
}

void StreamReadiness::cancel()
{
    resolve(Error::cancellation());
}

void StreamReadiness::resolve(Result<void> outcome)
{
    if (m_result)
        return;
    m_result = outcome;
    if (!m_waiter)
        return;
    Waiter waiter = std::move(*m_waiter);
    m_waiter.reset();
    waiter.task.removeHook(waiter.hook);
    // A waiter whose task was cancelled meanwhile fails even when the latch opened.
    if (outcome.ok() && waiter.task.isCancelled())
        outcome = Error::cancellation();
    waiter.done(outcome);
}

void StreamReadiness::wait(const TaskHandle &task, Completion done)
{
    if (task.isCancelled()) {
        done(Error::cancellation());
        return;
    }
    if (m_result) {
        done(*m_result);
        return;
    }
    m_waiter = Waiter{std::move(done), task, 0};
    // The hook holds the latch weakly: a cancelled waiter fails the latch, if it still exists.
    m_waiter->hook = task.onCancel([weak = weak_from_this()] {
        if (auto latch = weak.lock())
            latch->resolve(Error::cancellation());
    });
}

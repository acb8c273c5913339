/*
 * Brings the target forward and polls it through a chain of asynchronous sleeps run by a
 * ReadinessWait held through shared_ptr. wait() creates it and calls begin(), which checks for
 * cancellation, whether the target is still current and whether it is already frontmost, then
 * activates it. Each sleep callback captures a shared_ptr, so the object lives past wait() until
 * the chain stops. Every step either calls the completion or schedules the next sleep.
 */
#include "PasteReadiness.h"

#include <QPointer>

#include <memory>

namespace {
using namespace PasteReadiness;

class ReadinessWait : public std::enable_shared_from_this<ReadinessWait>
{
public:
    ReadinessWait(Check isCurrent, Check isFrontmost, Check activate, Sleep sleep, TaskHandle task,
                  Completion completion)
        : m_isCurrent(std::move(isCurrent)), m_isFrontmost(std::move(isFrontmost)), m_activate(std::move(activate)),
          m_sleep(std::move(sleep)), m_task(std::move(task)), m_completion(std::move(completion))
    {
    }

    void begin()
    {
        if (m_task.isCancelled())
            return m_completion(Error::cancellation());
        if (!m_isCurrent())
            return m_completion(false);
        if (m_isFrontmost())
            return m_completion(true);
        if (!m_activate())
            return m_completion(false);
        // The target is not frontmost yet but activation succeeded, so polling starts.
        poll();
    }

private:
    void poll()
    {
        m_sleep(pollInterval, m_task, [self = shared_from_this()](Result<void> slept) { self->afterPoll(slept); });
    }

    void afterPoll(const Result<void> &slept)
    {
        if (!slept)
            return m_completion(slept.error());
        if (m_task.isCancelled())
            return m_completion(Error::cancellation());
        if (!m_isCurrent())
            return m_completion(false);
        // Reaching the front only starts a settle pause; afterSettle checks current and frontmost
        // again before answering.
        if (m_isFrontmost()) {
            m_sleep(settleDelay, m_task, [self = shared_from_this()](Result<void> settled) { self->afterSettle(settled); });
            return;
        }
        // m_polls counts polls that found the target still behind; the tenth such poll answers
        // false, after about 10 × 25 ms = 250 ms.
        if (++m_polls >= maximumPolls)
            return m_completion(false);
        poll();
    }

    void afterSettle(const Result<void> &settled)
    {
        if (!settled)
            return m_completion(settled.error());
        if (m_task.isCancelled())
            return m_completion(Error::cancellation());
        // A target that stopped being current, or lost the front during the settle pause, means no
        // paste.
        m_completion(m_isCurrent() && m_isFrontmost());
    }

    Check m_isCurrent;
    Check m_isFrontmost;
    Check m_activate;
    Sleep m_sleep;
    TaskHandle m_task;
    Completion m_completion;
    int m_polls = 0;
};
}

PasteReadiness::Sleep PasteReadiness::clockSleep(Clock &clock, QObject *context)
{
    // The clock is captured by reference, so it must outlive every pause. Once the context is
    // destroyed, the QPointer reads null and the pause is dropped without calling done, so the
    // chain stops and its completion is never called.
    return [&clock, context = QPointer<QObject>(context)](std::chrono::milliseconds delay, const TaskHandle &task,
                                                          Clock::SleepCompletion done) {
        if (context)
            clock.sleep(delay, task, context, std::move(done));
    };
}

void PasteReadiness::wait(Check isCurrent, Check isFrontmost, Check activate, Sleep sleep, const TaskHandle &task,
                          Completion completion)
{
    auto readiness = std::make_shared<ReadinessWait>(std::move(isCurrent), std::move(isFrontmost), std::move(activate),
                                                     std::move(sleep), task, std::move(completion));
    readiness->begin();
}

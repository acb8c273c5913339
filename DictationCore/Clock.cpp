/*
 * Builds a cancellable sleep on top of the virtual after() timer. A shared PendingSleep links the
 * timer callback and the task's cancel hook; whichever fires first sets finished, so done runs
 * once.
 */
#include "Clock.h"

#include <QMetaObject>
#include <QPointer>

namespace {
struct PendingSleep
{
    Clock::SleepCompletion done;
    TaskHandle timer;
    TaskHandle::HookId hook = 0;
    bool finished = false;
};

void postCancellation(QObject *context, Clock::SleepCompletion done)
{
    QMetaObject::invokeMethod(
        context, [done = std::move(done)] { done(Error::cancellation()); }, Qt::QueuedConnection);
}
}

void Clock::sleep(Duration delay, const TaskHandle &task, QObject *context, SleepCompletion done)
{
    // Already cancelled: no timer or hook is created, and the error is posted rather than
    // delivered inside this call.
    if (task.isCancelled()) {
        postCancellation(context, std::move(done));
        return;
    }
    auto pending = std::make_shared<PendingSleep>();
    pending->done = std::move(done);
    pending->timer = after(delay, context, [pending, task] {
        if (pending->finished)
            return;
        pending->finished = true;
        task.removeHook(pending->hook);
        // Moved out before the call, so the stored callback cannot run again.
        auto finish = std::move(pending->done);
        finish({});
    });
    // The context is guarded because cancellation may come after it is destroyed; in that case
    // done is dropped.
    pending->hook = task.onCancel([pending, guard = QPointer<QObject>(context)] {
        if (pending->finished)
            return;
        pending->finished = true;
        pending->timer.cancel();
        if (guard)
            postCancellation(guard, std::move(pending->done));
    });
}

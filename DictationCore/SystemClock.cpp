/*
 * Implements the clock with a monotonic elapsed timer for now() and one QTimer for each after() or
 * every() call. Each timer belongs to its context object. The returned handle's cancel hook stops
 * and deletes the timer, and its QPointer makes that hook do nothing once the timer is already
 * gone.
 */
#include "SystemClock.h"

#include <QPointer>
#include <QTimer>

namespace {
TaskHandle startTimer(Clock::Duration interval, bool singleShot, QObject *context, std::function<void()> callback)
{
    TaskHandle handle;
    // Parented to the context, so the context's destruction drops the timer with it.
    auto *timer = new QTimer(context);
    timer->setSingleShot(singleShot);
    timer->setTimerType(singleShot ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, singleShot, callback = std::move(callback)] {
        // A one-shot timer deletes itself after firing; a repeating one lives until it is
        // cancelled or its context goes.
        if (singleShot)
            timer->deleteLater();
        callback();
    });
    handle.onCancel([timer = QPointer<QTimer>(timer)] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(interval);
    return handle;
}
}

SystemClock::SystemClock()
{
    m_elapsed.start();
}

std::chrono::nanoseconds SystemClock::now() const
{
    return std::chrono::nanoseconds(m_elapsed.nsecsElapsed());
}

TaskHandle SystemClock::after(Duration delay, QObject *context, std::function<void()> callback)
{
    return startTimer(delay, true, context, std::move(callback));
}

TaskHandle SystemClock::every(Duration interval, QObject *context, std::function<void()> callback)
{
    return startTimer(interval, false, context, std::move(callback));
}

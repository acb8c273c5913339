#pragma once

#include "Clock.h"

#include <QElapsedTimer>

// The production clock: QElapsedTimer for the monotonic time, QTimer for the timers.
class SystemClock final : public Clock
{
public:
    SystemClock();

    std::chrono::nanoseconds now() const override;
    TaskHandle after(Duration delay, QObject *context, std::function<void()> callback) override;
    TaskHandle every(Duration interval, QObject *context, std::function<void()> callback) override;

private:
    QElapsedTimer m_elapsed;
};

#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Receives logind's PrepareForSleep signal and passes on the announcement of sleep (true); the
// end of sleep (false) is not asked for.
class PrepareForSleepReceiver final : public QObject
{
    Q_OBJECT

public:
    explicit PrepareForSleepReceiver(std::function<void()> willSleep) : m_willSleep(std::move(willSleep)) {}

public Q_SLOTS:
    void prepareForSleep(bool start)
    {
        if (start)
            m_willSleep();
    }

private:
    std::function<void()> m_willSleep;
};

}

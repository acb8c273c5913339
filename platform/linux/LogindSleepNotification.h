#pragma once

#include "SleepNotification.h"

#include <QDBusConnection>

namespace platform {

// logind's PrepareForSleep(true) signal on the system bus. Without a system bus nothing is
// ever reported.
class LogindSleepNotification final : public SleepNotification
{
public:
    explicit LogindSleepNotification(QDBusConnection systemBus = QDBusConnection::systemBus());

    std::unique_ptr<Installation> onWillSleep(std::function<void()> handler) override;

private:
    QDBusConnection m_bus;
};

}

#include "TestSupport.h"

#include <QThread>

namespace {
// Counts every event the application delivers, so a drain can tell when a round delivered none.
class EventCounter final : public QObject
{
public:
    quint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

EventCounter &eventCounter()
{
    static EventCounter *counter = [] {
        auto *created = new EventCounter;
        created->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    return *counter;
}
}

bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void drainPostedEvents()
{
    EventCounter &counter = eventCounter();
    for (;;) {
        quint64 before = counter.count;
        QCoreApplication::sendPostedEvents();
        if (counter.count == before)
            return;
    }
}

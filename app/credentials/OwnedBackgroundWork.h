#pragma once

#include "RunInBackground.h"

#include <QFuture>
#include <QList>

#include <functional>

// Blocking calls an owner runs on the shared thread pool and waits for when it is destroyed:
// the calls use adapters that need only outlive their owner, not the pool.
class OwnedBackgroundWork
{
public:
    OwnedBackgroundWork() = default;
    OwnedBackgroundWork(const OwnedBackgroundWork &) = delete;
    OwnedBackgroundWork &operator=(const OwnedBackgroundWork &) = delete;
    ~OwnedBackgroundWork() { waitForAll(); }

    // As runInBackground: `done` runs on the thread of `context` unless that is gone by then.
    template<typename T>
    void run(std::function<T()> work, QObject *context, std::function<void(T)> done)
    {
        m_running.removeIf([](const QFuture<void> &call) { return call.isFinished(); });
        m_running.append(QFuture<void>(platform::runInBackground<T>(std::move(work), context, std::move(done))));
    }

    void waitForAll()
    {
        for (QFuture<void> &call : m_running)
            call.waitForFinished();
        m_running.clear();
    }

private:
    QList<QFuture<void>> m_running;
};

#include "ThreadPoolBlockingCalls.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace platform {

QFuture<void> ThreadPoolBlockingCalls::run(std::function<void()> call, QObject *context, std::function<void()> done)
{
    // The watcher belongs to the context: once that is destroyed, nothing is handed over.
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        // First: `done` may end the context, and the watcher with it.
        watcher->deleteLater();
        done();
    });
    QFuture<void> future = QtConcurrent::run(std::move(call));
    watcher->setFuture(future);
    return future;
}

}

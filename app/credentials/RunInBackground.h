#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

// Runs blocking `work` on the shared thread pool and hands its result to `done` on the thread of
// `context`. The hand-over belongs to `context`: once that is destroyed nothing is delivered,
// while the work itself still runs to its end on the pool. Returns the work's future.
template<typename T>
QFuture<T> runInBackground(std::function<T()> work, QObject *context, std::function<void(T)> done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        // Before `done`: it may end the context, and the watcher with it.
        T result = watcher->result();
        watcher->deleteLater();
        done(std::move(result));
    });
    QFuture<T> future = QtConcurrent::run(std::move(work));
    watcher->setFuture(future);
    return future;
}

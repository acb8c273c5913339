#pragma once

#include "ThreadHandOver.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// What receives the work's result: the value, or nothing for work without one.
template<typename T>
struct BackgroundAnswer
{
    using Done = std::function<void(T)>;
};

template<>
struct BackgroundAnswer<void>
{
    using Done = std::function<void()>;
};

// One piece of work on its way through the thread pool: the work until it has run, and the
// promise of its result.
template<typename T>
struct BackgroundCall
{
    std::function<T()> work;
    QPromise<T> promise;
};

// The pool's task for one call. Its own address marks the hand-over to the pool thread, as that
// is known there before anything of the task is read.
template<typename T>
class BackgroundTask final : public QRunnable
{
public:
    explicit BackgroundTask(std::shared_ptr<BackgroundCall<T>> call) : m_call(std::move(call)) {}

    void run() override
    {
        acquireHandOver(this);
        if constexpr (std::is_void_v<T>)
            m_call->work();
        else
            m_call->promise.addResult(m_call->work());
        // Whatever the work holds goes here, on this side of the hand-over.
        m_call->work = nullptr;
        releaseHandOver(m_call.get());
        m_call->promise.finish();
    }

private:
    const std::shared_ptr<BackgroundCall<T>> m_call;
};

// Runs blocking `work` on `pool` and hands its result to `done` on the thread of `context`. The
// hand-over belongs to `context`: once that is destroyed nothing is delivered, while the work
// itself still runs to its end on the pool. Returns the work's future.
template<typename T>
QFuture<T> runInBackground(std::function<T()> work, QObject *context, typename BackgroundAnswer<T>::Done done,
                           QThreadPool &pool = *QThreadPool::globalInstance())
{
    auto call = std::make_shared<BackgroundCall<T>>();
    call->work = std::move(work);
    call->promise.start();
    QFuture<T> future = call->promise.future();

    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [call, watcher, done = std::move(done)] {
        acquireHandOver(call.get());
        // Before `done`: it may end the context, and the watcher with it.
        watcher->deleteLater();
        if constexpr (std::is_void_v<T>) {
            done();
        } else {
            T result = watcher->result();
            done(std::move(result));
        }
    });
    watcher->setFuture(future);

    auto *task = new BackgroundTask<T>(std::move(call));
    releaseHandOver(task);
    pool.start(task);
    return future;
}

}

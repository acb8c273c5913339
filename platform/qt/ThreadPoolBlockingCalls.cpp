/*
 * Hands each blocking call to runInBackground on the chosen pool, so `done` runs on the context's
 * thread.
 */
#include "ThreadPoolBlockingCalls.h"

#include "RunInBackground.h"

#include <QThreadPool>

namespace platform {

ThreadPoolBlockingCalls::ThreadPoolBlockingCalls() : m_pool(*QThreadPool::globalInstance()) {}

QFuture<void> ThreadPoolBlockingCalls::run(std::function<void()> call, QObject *context, std::function<void()> done)
{
    return runInBackground<void>(std::move(call), context, std::move(done), m_pool);
}

}

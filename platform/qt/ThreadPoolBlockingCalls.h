#pragma once

#include "BlockingCalls.h"

class QThreadPool;

namespace platform {

// Runs each call on a thread pool and hands its end back through the context's event loop.
class ThreadPoolBlockingCalls final : public BlockingCalls
{
public:
    // Qt's shared pool, which the application waits for when it ends.
    ThreadPoolBlockingCalls();
    // `pool` must outlive this and every call run on it.
    explicit ThreadPoolBlockingCalls(QThreadPool &pool) : m_pool(pool) {}

    QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) override;

private:
    QThreadPool &m_pool;
};

}

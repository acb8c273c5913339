#pragma once

#include "BlockingCalls.h"

namespace platform {

// Runs each call on Qt's shared thread pool and hands its end back through the context's
// event loop.
class ThreadPoolBlockingCalls final : public BlockingCalls
{
public:
    QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) override;
};

}

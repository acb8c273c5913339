#pragma once

#include <QFuture>
#include <QObject>

#include <functional>

namespace platform {

// Where calls that may wait on an outside service (a sound server that takes its time) run, so
// that the thread that asks, the GUI thread, never waits for them.
class BlockingCalls
{
public:
    virtual ~BlockingCalls() = default;

    // Runs `call` away from the calling thread; then `done` on the thread of `context`, unless
    // `context` is gone by then. The future finishes when `call` has returned. Whatever both
    // capture is released only once neither needs it, possibly on the other thread.
    virtual QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) = 0;
};

}

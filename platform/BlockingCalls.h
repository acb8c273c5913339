#pragma once

#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// Where calls that may wait on an outside service (a sound server that takes its time, a secret
// store) run, so that the thread that asks, the GUI thread, never waits for them. The program's
// one way to run blocking work: the desktop runs it on a thread pool that quitting does not wait
// for, tests at once. So nobody waits for a call at the end: a call holds copies of what it uses,
// and an adapter it reaches by reference must outlive it (the desktop keeps those until the
// process ends).
class BlockingCalls
{
public:
    virtual ~BlockingCalls() = default;

    // Runs `call` away from the calling thread; then `done` on the thread of `context`, unless
    // `context` is gone by then. The future finishes when `call` has returned. Whatever both
    // capture is released only once neither needs it, possibly on the other thread.
    virtual QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) = 0;
};

// As BlockingCalls::run, for a call with a result: `done` receives what `call` returned. The
// result crosses over with the call's end, which the runner hands over between the threads.
template<typename T>
QFuture<void> runBlocking(BlockingCalls &calls, std::function<T()> call, QObject *context, std::function<void(T)> done)
{
    auto result = std::make_shared<std::optional<T>>();
    return calls.run([result, call = std::move(call)] { result->emplace(call()); }, context,
                     [result, done = std::move(done)] { done(std::move(**result)); });
}

}

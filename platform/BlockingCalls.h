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
// one way to run blocking work: the desktop runs it on Qt's thread pool, tests at once.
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

// Blocking calls whose owner waits for them when it ends: the calls use adapters that need only
// outlive their owner, not the runner. GUI thread.
class OwnedBlockingCalls
{
public:
    // `calls` must outlive this.
    explicit OwnedBlockingCalls(BlockingCalls &calls) : m_calls(calls) {}
    OwnedBlockingCalls(const OwnedBlockingCalls &) = delete;
    OwnedBlockingCalls &operator=(const OwnedBlockingCalls &) = delete;
    ~OwnedBlockingCalls() { waitForAll(); }

    // As runBlocking.
    template<typename T>
    void run(std::function<T()> call, QObject *context, std::function<void(T)> done)
    {
        m_running.removeIf([](const QFuture<void> &running) { return running.isFinished(); });
        m_running.append(runBlocking<T>(m_calls, std::move(call), context, std::move(done)));
    }

    void waitForAll()
    {
        for (QFuture<void> &running : m_running)
            running.waitForFinished();
        m_running.clear();
    }

private:
    BlockingCalls &m_calls;
    QList<QFuture<void>> m_running;
};

}

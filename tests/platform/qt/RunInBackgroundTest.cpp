/*
 * Checks that platform::runInBackground and ThreadPoolBlockingCalls::run do their work on another
 * thread and deliver the answer or done callback on the calling thread, through the given context
 * object. processEventsUntil pumps this thread's event loop until a condition holds, and that is
 * how each test waits for a delivery. The tests also cover a context that is destroyed before
 * delivery, which drops the callback, and a callback that deletes its own context.
 */
#include "RunInBackground.h"
#include "TestSupport.h"
#include "ThreadPoolBlockingCalls.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

TEST(RunInBackgroundTest, WorkRunsOffTheCallingThreadAndItsAnswerComesBackOnIt)
{
    QObject context;
    QThread *workThread = nullptr;
    QThread *answerThread = nullptr;
    std::optional<QString> answer;
    platform::runInBackground<QString>(
        [&] {
            workThread = QThread::currentThread();
            return QStringLiteral("read on the pool");
        },
        &context,
        [&](QString result) {
            answerThread = QThread::currentThread();
            answer = std::move(result);
        });

    // The answer comes back through the event loop, so the loop must be pumped. ASSERT stops the
    // test here, so the dereference below never reads an empty optional.
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("read on the pool"));
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(answerThread, QThread::currentThread());
}

TEST(RunInBackgroundTest, ABlockingCallEndsBeforeItsDoneRunsOnTheCallingThread)
{
    platform::ThreadPoolBlockingCalls calls;
    QObject context;
    // This is atomic because the work lambda writes it on a pool thread while the done lambda
    // reads it on this thread.
    std::atomic<bool> called = false;
    bool calledBeforeDone = false;
    QThread *doneThread = nullptr;
    QFuture<void> future = calls.run([&] { called = true; }, &context, [&] {
        calledBeforeDone = called;
        doneThread = QThread::currentThread();
    });

    ASSERT_TRUE(processEventsUntil([&] { return doneThread != nullptr; }));
    EXPECT_TRUE(calledBeforeDone);
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_TRUE(future.isFinished());
}

TEST(RunInBackgroundTest, NothingIsDeliveredOnceTheContextIsGone)
{
    QSemaphore release;
    bool delivered = false;
    auto context = std::make_unique<QObject>();
    QFuture<int> work = platform::runInBackground<int>(
        [&] {
            // The work blocks until the context is destroyed, so 7 is ready only after its
            // delivery target is gone.
            release.acquire();
            return 7;
        },
        context.get(), [&](int) { delivered = true; });

    context.reset();
    release.release();
    work.waitForFinished();
    // Gives any posted delivery a chance to run. The future still holds 7 even though the callback
    // is skipped.
    QCoreApplication::processEvents();
    EXPECT_EQ(work.result(), 7);
    EXPECT_FALSE(delivered);
}

// An owner commonly ends itself once its last answer is in.
TEST(RunInBackgroundTest, TheAnswerMayEndItsContext)
{
    auto *context = new QObject;
    QPointer<QObject> watchContext(context);
    std::optional<int> answer;
    platform::runInBackground<int>([] { return 7; }, context, [&](int result) {
        answer = result;
        delete context;
    });

    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    // Flushes deferred deletions so that nothing queued for the context is left pending at the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(*answer, 7);
    // QPointer becomes null when its QObject is destroyed, which shows that the delete inside the
    // callback went through.
    EXPECT_TRUE(watchContext.isNull());
}

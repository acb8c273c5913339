/*
 * Checks TaskHandle cancellation. Copies share one task and compare equal, and a cancel runs each
 * remaining hook once however often it is called. A removed hook never runs, a hook added to a
 * cancelled task runs at once, and hooks may add and remove hooks during a cancel.
 */
#include "TaskHandle.h"

#include <gtest/gtest.h>

TEST(TaskHandle, CancelRunsEveryHookOnceAndCopiesShareTheTask)
{
    TaskHandle task;
    TaskHandle copy = task;
    int first = 0;
    int removed = 0;
    task.onCancel([&] { ++first; });
    TaskHandle::HookId id = copy.onCancel([&] { ++removed; });
    copy.removeHook(id);

    EXPECT_FALSE(task.isCancelled());
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(task, copy);
    // A default-constructed handle is a task of its own.
    EXPECT_FALSE(task == TaskHandle());
}

TEST(TaskHandle, AHookOfAnAlreadyCancelledTaskRunsAtOnce)
{
    TaskHandle task;
    task.cancel();
    int runs = 0;
    // Such a hook gets id 0 and has already run when onCancel returns.
    EXPECT_EQ(task.onCancel([&] { ++runs; }), 0u);
    EXPECT_EQ(runs, 1);
}

TEST(TaskHandle, AHookMayRegisterAndRemoveHooksWhileCancelling)
{
    TaskHandle task;
    int nested = 0;
    TaskHandle::HookId later = 0;
    task.onCancel([&] {
        task.removeHook(later);
        task.onCancel([&] { ++nested; });
    });
    later = task.onCancel([&] { ++nested; });
    task.cancel();
    // The removed hook had already been taken for this cancel; the new one ran at once.
    EXPECT_EQ(nested, 2);
}

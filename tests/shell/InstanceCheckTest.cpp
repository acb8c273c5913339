/*
 * Runs InstanceCheck::run against temporary data folders, a fake for other running copies and a
 * fake alert dialog. A returned lock means this start goes on. A null result means it ends: after
 * asking a running copy forward, silently when the lock is held and no copy answers, or with one
 * start-up alert when the check cannot be made. The lock lives at the data folder, then the
 * program id, then instance.lock, and missing folders on the way are created.
 */
#include "shell/InstanceCheck.h"

#include "FakeAlertDialog.h"
#include "FakeProgramInstances.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString appId = u"app.voxtrel.Test"_s;

class InstanceCheckTest : public ::testing::Test
{
protected:
    QTemporaryDir data;
    QTemporaryDir otherData;
    FakeProgramInstances instances;
    FakeAlertDialog alerts;

    // The lock path that run() uses for the default folder.
    QString lockPath() const { return data.filePath(appId + u"/instance.lock"_s); }
    std::unique_ptr<SingleInstanceLock> run(const QString &dataFolder)
    {
        return InstanceCheck::run(dataFolder, appId, instances, alerts);
    }
    std::unique_ptr<SingleInstanceLock> run() { return run(data.path()); }
};
}

TEST_F(InstanceCheckTest, TheFirstStartRunsHoldingTheLockInTheProgramsFolder)
{
    const std::unique_ptr<SingleInstanceLock> lock = run(data.filePath(u"not/yet/there"_s));
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->acquired());
    EXPECT_TRUE(QFile::exists(data.filePath(u"not/yet/there/"_s + appId + u"/instance.lock"_s)));
    EXPECT_EQ(instances.activationRequests, 1) << "a running copy is looked for first";
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// A copy that answers the activation request ends this start in both cases, whether the lock was
// free or held by another holder, and no alert is shown.
TEST_F(InstanceCheckTest, ARunningCopyIsBroughtForwardWhetherOrNotTheLockWasFree)
{
    instances.otherCopyRunning = true;
    EXPECT_FALSE(run()) << "lock free";
    EXPECT_TRUE(QFile::exists(lockPath()));

    // Holds the lock the way another process would, for the second run.
    Result<std::unique_ptr<SingleInstanceLock>> holder = SingleInstanceLock::open(lockPath());
    ASSERT_TRUE(holder.ok() && holder.value()->acquired());
    EXPECT_FALSE(run()) << "lock held elsewhere";

    EXPECT_EQ(instances.activationRequests, 2);
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// The first run's lock is still held and the fake reports no copy, so the second run ends without
// an alert.
TEST_F(InstanceCheckTest, LockHeldAndNoCopyFoundEndsSilently)
{
    const std::unique_ptr<SingleInstanceLock> first = run();
    ASSERT_TRUE(first);
    EXPECT_FALSE(run());
    EXPECT_EQ(instances.activationRequests, 2);
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// Three setups where the lock cannot be made safely. Each ends with exactly one alert and no
// activation request, even though a copy is marked as running.
TEST_F(InstanceCheckTest, AFailedCheckShowsTheStartUpAlertOnly)
{
    struct Case
    {
        const char *name;
        std::function<QString()> dataFolder;
    };
    const std::vector<Case> cases = {
        {"a symbolic link in the lock's place",
         [&] {
             QDir().mkpath(data.filePath(appId));
             // The link points at a path that does not exist, so the link itself has to be what
             // fails the check.
             QFile::link(data.filePath(u"elsewhere"_s), lockPath());
             return data.path();
         }},
        {"a file where the program's folder belongs",
         [&] {
             QFile blocker(QDir(otherData.path()).filePath(appId));
             blocker.open(QIODevice::WriteOnly);
             return otherData.path();
         }},
        {"no data folder at all", [] { return QString(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        instances.activationRequests = 0;
        // Reset for each case, because the fixture's fakes keep alerts and counts between cases.
        instances.otherCopyRunning = true;
        EXPECT_FALSE(run(c.dataFolder()));
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_EQ(alerts.shown[0].message, u"Voxtrel couldn’t start safely."_s);
        EXPECT_EQ(alerts.shown[0].informativeText,
                  u"The check for another running copy failed. Please quit any other copies and try again."_s);
        EXPECT_TRUE(alerts.shown[0].buttons.isEmpty()) << "the desktop's own single button";
        EXPECT_EQ(instances.activationRequests, 0) << "a start that cannot check safely does not go on";
    }
}

/*
 * Tests SingleInstanceLock::open on files in a fresh temporary folder. open yields a Result
 * holding either a lock object or an error with a POSIX code. acquired() tells whether the lock
 * was taken and descriptor() exposes the open file. Two opens of one path in this process compete
 * as two processes would, which lets one process check the held, released and reused cases.
 */
#include "shell/SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
class SingleInstanceLockTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    // Built from folder during construction, so folder must stay declared above it.
    QString path = folder.filePath(u"instance.lock"_s);

    // Records a failure with the error's description and returns null when open fails, so callers
    // can ASSERT on the pointer.
    std::unique_ptr<SingleInstanceLock> open()
    {
        Result<std::unique_ptr<SingleInstanceLock>> lock = SingleInstanceLock::open(path);
        EXPECT_TRUE(lock.ok()) << lock.error().description().toStdString();
        return lock.ok() ? std::move(lock).value() : nullptr;
    }
};
}

TEST_F(SingleInstanceLockTest, CreatesAnEmptyOwnerOnlyFileAndTakesTheLock)
{
    // With the umask cleared, the 0600 checked below comes from open itself and not from umask
    // bits; the old mask is put back right after.
    const mode_t previousMask = ::umask(0);
    const std::unique_ptr<SingleInstanceLock> lock = open();
    ::umask(previousMask);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->acquired());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // 07777 keeps permission, setuid, setgid and sticky bits and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_NE(::fcntl(lock->descriptor(), F_GETFD) & FD_CLOEXEC, 0) << "programs this one starts must not inherit the lock";
}

TEST_F(SingleInstanceLockTest, HeldElsewhereIsNotAcquiredButStaysOpen)
{
    const std::unique_ptr<SingleInstanceLock> first = open();
    // A second open file description competes like another process would.
    const std::unique_ptr<SingleInstanceLock> second = open();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->acquired());
    EXPECT_FALSE(second->acquired());
    // F_GETFD fails with -1 only for a closed descriptor, so a lock that was not acquired still
    // holds its file open.
    EXPECT_NE(::fcntl(second->descriptor(), F_GETFD), -1) << "the descriptor stays open";
}

TEST_F(SingleInstanceLockTest, EndingTheHolderReleasesTheLockAndKeepsTheFile)
{
    std::unique_ptr<SingleInstanceLock> first = open();
    ASSERT_TRUE(first && first->acquired());
    // Releasing must leave the file in place for the next copy.
    first.reset();
    EXPECT_TRUE(QFile::exists(path));

    const std::unique_ptr<SingleInstanceLock> next = open();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->acquired());
}

TEST_F(SingleInstanceLockTest, AnExistingFileIsReusedUnchanged)
{
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("left by someone");
    existing.close();

    const std::unique_ptr<SingleInstanceLock> lock = open();
    ASSERT_TRUE(lock && lock->acquired());
    QFile reread(path);
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    // The earlier contents show that open neither truncates nor writes the file.
    EXPECT_EQ(reread.readAll(), "left by someone");
}

TEST_F(SingleInstanceLockTest, FilesThatCannotBeOpenedFailWithTheirPosixCode)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> prepare;
        int code;
    };
    const QString target = folder.filePath(u"target"_s);
    const std::vector<Case> cases = {
        {"a symbolic link in the file's place",
         [&](const QString &at) {
             QFile file(target);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_TRUE(QFile::link(target, at));
         },
         ELOOP},
        {"a dangling symbolic link", [&](const QString &at) { ASSERT_TRUE(QFile::link(folder.filePath(u"nowhere"_s), at)); },
         ELOOP},
        {"a folder in the file's place", [](const QString &at) { ASSERT_TRUE(QDir().mkpath(at)); }, EISDIR},
        {"a missing parent folder", [](const QString &) {}, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The missing-parent case points into a folder never made; the others each get a path
        // built from their name, so they don't collide.
        const QString at = c.code == ENOENT ? folder.filePath(u"missing/instance.lock"_s)
                                            : folder.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        // An ASSERT inside prepare only leaves the lambda, so a failed setup shows up as a wrong
        // code below.
        c.prepare(at);
        const Result<std::unique_ptr<SingleInstanceLock>> lock = SingleInstanceLock::open(at);
        ASSERT_FALSE(lock.ok());
        EXPECT_EQ(lock.error().code(), c.code);
        EXPECT_EQ(lock.error().domain(), u"POSIX"_s);
    }
    // Checked after all cases: the dangling link's target must still not exist.
    EXPECT_FALSE(QFile::exists(folder.filePath(u"nowhere"_s))) << "a link is never followed to create its target";
    QFile file(target);
    // The linked target stays empty, so nothing was written through the link.
    EXPECT_EQ(file.size(), 0);
}

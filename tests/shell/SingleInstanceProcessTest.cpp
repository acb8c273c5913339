/*
 * Runs whole copies of the program as child processes and judges single-instance behaviour by the
 * lines they print. Copy wraps one QProcess: it starts the test program with the application id
 * and options, keeps every stdout line seen so far, and sends stdin commands such as close and
 * quit. The fixture builds the environments: plain, with a saved key, as a key binding runs the
 * toggle command, or pointed at a missing or silent bus. startFirst waits until the first copy has
 * shown its window and owns the id. Later copies then start against it, and the tests check that
 * they exit silently and what the first copy reports.
 */
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
// A different id from the in-process bus test; the lock path below is built from it.
const QString appId = u"app.voxtrel.ProcessTest"_s;

// One started copy of the program with what it has printed so far.
class Copy
{
public:
    explicit Copy(const QProcessEnvironment &environment, const QStringList &options = {})
    {
        m_process.setProcessEnvironment(environment);
        // Standard error goes straight to the test's own output, so only stdout is parsed as
        // reported lines.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(VOXTREL_TEST_COPY), QStringList{appId} + options);
    }
    ~Copy()
    {
        // Kills a copy still running so no child outlives its test, waiting at most 5000 ms for it
        // to end.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits until the copy has printed `line` `times` times in all.
    bool waitFor(const QString &line, int times = 1, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Counts over all output so far, so a wait for a second "window shown" also passes if that
        // line came before the call.
        while (lines().count(line) < times) {
            // Gives up on the deadline, or once the process has ended and its remaining output has
            // been read.
            if (deadline.hasExpired() || (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable()))
                return false;
            // 50 ms reads keep the deadline checked even when nothing is printed.
            m_process.waitForReadyRead(50);
        }
        return true;
    }
    bool waitForExit(int timeoutMs = 20000) { return m_process.waitForFinished(timeoutMs); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // -1 for a killed or crashed copy, so it never passes a check for exit code 0.
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    void send(const QString &command) { m_process.write((command + u'\n').toUtf8()); }
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QStringList lines()
    {
        // Unread output is appended before splitting, so lines always covers everything printed;
        // the empty piece after the last newline is skipped.
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_output;
};

class SingleInstanceProcessTest : public ::testing::Test
{
protected:
    PrivateBus bus;
    QTemporaryDir home;
    // Where the tests expect a copy to keep its lock under the XDG_DATA_HOME set below.
    QString lockPath = home.filePath(u"data/"_s + appId + u"/instance.lock"_s);

    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    QProcessEnvironment environment(const QString &busAddress) const
    {
        // Starts from the real environment, then points data, config and the session bus at
        // test-owned places and Qt at offscreen rendering with no display, so no desktop or user
        // data is reached.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        return environment;
    }
    QProcessEnvironment environment() const { return environment(bus.address()); }
    // A copy with a saved key, so that a toggle starts a recording.
    QProcessEnvironment environmentWithKey() const
    {
        QProcessEnvironment withKey = environment();
        withKey.insert(u"VOXTREL_TEST_KEY"_s, u"xai-test"_s);
        return withKey;
    }
    // As the desktop's key binding runs the command: with no display reachable, so that any
    // window-system connection would end it with an error.
    QProcessEnvironment toggleEnvironment() const
    {
        QProcessEnvironment command = environment();
        // xcb with DISPLAY removed: a copy that opened a window-system connection would fail
        // instead of exiting cleanly.
        command.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // Passes a token as a key binding would; the toggle test checks that it does not bring the
        // window forward.
        command.insert(u"XDG_ACTIVATION_TOKEN"_s, u"binding-token"_s);
        return command;
    }

    // Whether a copy owns the application id, which it does once its launch has finished.
    bool waitUntilFindable()
    {
        // A separate observer connection asks the daemon directly, polling every 20 ms for up to
        // 20 s.
        QDBusConnectionInterface *daemon = bus.connect(u"observer"_s).interface();
        QDeadlineTimer deadline(20000);
        while (!daemon->isServiceRegistered(appId).value()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // The first copy, running with its window up and findable on the bus.
    std::unique_ptr<Copy> startFirst() { return startFirst(environment()); }
    std::unique_ptr<Copy> startFirst(const QProcessEnvironment &environment)
    {
        auto first = std::make_unique<Copy>(environment);
        // Prints the copy's output so far when the window never comes up.
        EXPECT_TRUE(first->waitFor(u"window shown"_s)) << first->lines().join(u'\n').toStdString();
        EXPECT_TRUE(waitUntilFindable());
        return first;
    }
};
}

TEST_F(SingleInstanceProcessTest, ASecondStartBringsTheFirstWindowBackAndEndsWithoutOne)
{
    const std::unique_ptr<Copy> first = startFirst();
    // Hidden first, so a second "window shown" can only come from the second start.
    first->send(u"close"_s);
    ASSERT_TRUE(first->waitFor(u"window hidden"_s));
    ASSERT_TRUE(first->running()) << "closing the window keeps the program running";

    // The desktop started the second copy with a startup id; the first copy's window uses it.
    QProcessEnvironment launched = environment();
    launched.insert(u"DESKTOP_STARTUP_ID"_s, u"voxtrel-test-launch_TIME4242"_s);
    Copy second(launched);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.lines().isEmpty()) << "no window, no alert: " << second.lines().join(u'\n').toStdString();

    // 2 counts the launch's show plus the one caused by the second start.
    EXPECT_TRUE(first->waitFor(u"window shown"_s, 2));
    EXPECT_TRUE(first->waitFor(u"activated voxtrel-test-launch_TIME4242"_s));
    EXPECT_TRUE(first->running());
}

// The status a copy prints when a recording begins, used to tell whether one started.
const QString startingStatus = u"status Getting your microphone and connection ready…"_s;

TEST_F(SingleInstanceProcessTest, TheToggleCommandTogglesTheRunningCopyAsTheShortcutDoesAndEnds)
{
    const std::unique_ptr<Copy> first = startFirst(environmentWithKey());
    first->send(u"close"_s);
    ASSERT_TRUE(first->waitFor(u"window hidden"_s));

    // Idle: the command starts a recording (the test doubles connect at once); recording: the
    // next one stops it, as the shortcut does.
    for (const QString &reached : {u"status Listening. Speak your mind."_s, u"status Finishing your last words…"_s}) {
        // Each command is a fresh process that must exit with 0 and print nothing.
        Copy command(toggleEnvironment(), {u"--toggle"_s});
        ASSERT_TRUE(command.waitForExit());
        EXPECT_EQ(command.exitCode(), 0);
        EXPECT_TRUE(command.lines().isEmpty()) << "no window, no alert: " << command.lines().join(u'\n').toStdString();
        EXPECT_TRUE(first->waitFor(reached)) << first->lines().join(u'\n').toStdString();
    }
    // Over both toggles, the only show and the only activation are the ones from the first copy's
    // own launch.
    EXPECT_EQ(first->lines().count(u"window shown"_s), 1) << "a toggle does not bring the window forward";
    EXPECT_EQ(first->lines().filter(u"activated"_s).size(), 1) << "only the launch brought it forward";
    EXPECT_TRUE(first->running());
}

TEST_F(SingleInstanceProcessTest, WithNoCopyRunningTheToggleCommandStartsOneThatRecords)
{
    QProcessEnvironment launched = environmentWithKey();
    Copy started(launched, {u"--toggle"_s});
    ASSERT_TRUE(started.waitFor(u"window shown"_s)) << started.lines().join(u'\n').toStdString();
    EXPECT_TRUE(started.waitFor(startingStatus)) << started.lines().join(u'\n').toStdString();
    ASSERT_TRUE(waitUntilFindable());

    // It is now the running copy the next command reaches: that press stops the recording.
    const qsizetype statusesBefore = started.lines().filter(u"status "_s).size();
    Copy command(toggleEnvironment(), {u"--toggle"_s});
    ASSERT_TRUE(command.waitForExit());
    EXPECT_EQ(command.exitCode(), 0);
    EXPECT_TRUE(command.lines().isEmpty()) << command.lines().join(u'\n').toStdString();
    QDeadlineTimer deadline(20000);
    // waitFor on a line never printed serves as a 50 ms read of new output.
    while (started.lines().filter(u"status "_s).size() == statusesBefore && !deadline.hasExpired())
        started.waitFor(u"never printed"_s, 1, 50);
    // The last status must have moved on from the starting one, showing the press reached this
    // copy.
    EXPECT_NE(started.lines().filter(u"status "_s).last(), startingStatus) << started.lines().join(u'\n').toStdString();
    EXPECT_TRUE(started.running());
}

TEST_F(SingleInstanceProcessTest, WithNoKeyTheToggleCommandShowsWhyNothingStarts)
{
    const std::unique_ptr<Copy> first = startFirst();
    first->send(u"close"_s);
    ASSERT_TRUE(first->waitFor(u"window hidden"_s));
    Copy command(toggleEnvironment(), {u"--toggle"_s});
    ASSERT_TRUE(command.waitForExit());
    EXPECT_EQ(command.exitCode(), 0);
    // With no key, the running copy shows its window instead of starting; the starting status
    // never appears.
    EXPECT_TRUE(first->waitFor(u"window shown"_s, 2)) << "the window comes forward with the settings";
    EXPECT_EQ(first->lines().filter(startingStatus).size(), 0);
}

TEST_F(SingleInstanceProcessTest, TwoStartsAtNearlyTheSameMomentRunExactlyOneCopy)
{
    // Several rounds to catch a race one round might miss; each round ends by killing the survivor
    // so the next starts with lock and id free.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Copy a(environment());
        Copy b(environment());
        QDeadlineTimer deadline(30000);
        // Polls both in 25 ms steps until one ends or 30 s pass.
        while (a.running() && b.running() && !deadline.hasExpired()) {
            a.waitForExit(25);
            b.waitForExit(25);
        }
        // Comparing the two flags: exactly one copy is still running.
        ASSERT_NE(a.running(), b.running()) << "one copy ends, the other runs";
        Copy &ended = a.running() ? b : a;
        Copy &runs = a.running() ? a : b;
        EXPECT_EQ(ended.exitCode(), 0);
        EXPECT_FALSE(ended.lines().contains(u"window shown"_s));
        EXPECT_FALSE(ended.lines().join(u'\n').contains(u"alert"_s));
        EXPECT_TRUE(runs.waitFor(u"window shown"_s));
        EXPECT_TRUE(waitUntilFindable());
        EXPECT_TRUE(runs.running());
        runs.crash();
    }
}

TEST_F(SingleInstanceProcessTest, ARunningCopyWritesNoCoreDump)
{
    // A core dump would hold the key in the clear.
    const std::unique_ptr<Copy> first = startFirst();
    QFile limits(u"/proc/%1/limits"_s.arg(first->processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(limits.readAll()).split(u'\n');
    const auto core = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(u"Max core file size"_s);
    });
    ASSERT_NE(core, lines.end());
    // /proc limits lines hold name, soft limit, hard limit and units; simplified collapses the
    // padding, so both limits must be 0.
    EXPECT_EQ(core->simplified(), u"Max core file size 0 0 bytes"_s);
}

TEST_F(SingleInstanceProcessTest, ACrashedCopyLeavesNoLockBehind)
{
    std::unique_ptr<Copy> first = startFirst();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &before), 0);
    // Killed without a chance to clean up, so only the lock's release on process exit lets the
    // next copy start.
    first->crash();

    Copy next(environment());
    EXPECT_TRUE(next.waitFor(u"window shown"_s));
    EXPECT_TRUE(waitUntilFindable());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &after), 0);
    // The same inode shows the next copy opened the existing file rather than recreating it.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the existing lock file is reused";
}

TEST_F(SingleInstanceProcessTest, ASymbolicLinkInTheLocksPlaceShowsTheStartUpAlert)
{
    // The lock folder is made first so a link can stand in the lock file's place.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lockPath).path()));
    const QString target = home.filePath(u"precious"_s);
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    ASSERT_TRUE(QFile::link(target, lockPath));

    Copy copy(environment());
    ASSERT_TRUE(copy.waitForExit());
    EXPECT_EQ(copy.exitCode(), 0);
    // The alert is the only line, yet the exit code is still 0.
    EXPECT_EQ(copy.lines(), QStringList{u"alert: Voxtrel couldn’t start safely. | The check for another running copy "
                                        u"failed. Please quit any other copies and try again."_s});
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    // The link's target keeps its contents, so the lock never wrote through the link.
    EXPECT_EQ(precious.readAll(), "keep me");
}

TEST_F(SingleInstanceProcessTest, TheLockFileSurvivesQuitting)
{
    const std::unique_ptr<Copy> first = startFirst();
    first->send(u"quit"_s);
    ASSERT_TRUE(first->waitForExit());
    EXPECT_EQ(first->exitCode(), 0);

    QFileInfo lock(lockPath);
    EXPECT_TRUE(lock.exists());
    EXPECT_EQ(lock.size(), 0);
    // Group and other have neither read nor write permission on the lock file.
    EXPECT_EQ(lock.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST_F(SingleInstanceProcessTest, WithoutASessionBusTheLockAloneDecides)
{
    // A socket path inside home that does not exist, so connecting to the session bus fails.
    const QProcessEnvironment noBus = environment(u"unix:path="_s + home.filePath(u"no-bus"_s));
    Copy first(noBus);
    ASSERT_TRUE(first.waitFor(u"window shown"_s)) << first.lines().join(u'\n').toStdString();

    Copy second(noBus);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    // The second copy finds the lock held and, with no bus to reach the first, exits without
    // output.
    EXPECT_TRUE(second.lines().isEmpty()) << "ends silently: " << second.lines().join(u'\n').toStdString();
    EXPECT_TRUE(first.running());
}

// A session bus that takes connections and never answers would hold the start for the bus
// library's time-outs; the copy starts without it, and quits when asked.
TEST_F(SingleInstanceProcessTest, ASessionBusThatNeverAnswersIsLeftOutAndTheWindowShows)
{
    QTemporaryDir folder;
    QLocalServer silentBus;
    ASSERT_TRUE(silentBus.listen(folder.filePath(u"bus"_s)));
    // A local socket that accepts connections but never speaks the bus protocol.
    const QProcessEnvironment silent = environment(u"unix:path="_s + silentBus.fullServerName());
    Copy first(silent);
    ASSERT_TRUE(first.waitFor(u"window shown"_s)) << first.lines().join(u'\n').toStdString();

    // Without the bus the lock alone decides, as with no bus at all.
    Copy second(silent);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.lines().isEmpty()) << "ends silently: " << second.lines().join(u'\n').toStdString();

    // Quit must still end the copy normally while the bus never answers.
    first.send(u"quit"_s);
    ASSERT_TRUE(first.waitForExit());
    EXPECT_EQ(first.exitCode(), 0);
}

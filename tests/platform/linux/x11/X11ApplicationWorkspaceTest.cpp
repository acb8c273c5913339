/*
 * Checks how X11ApplicationWorkspace picks the frontmost application from the active window of a
 * private X display, and how the X11RunningApplication it hands back activates and notices when it
 * ends. The Frontmost suite is table-driven: each FrontCase arranges the screen (a
 * PasteTargetProcess window, the program's own window, or no live window) and says whether a
 * foreign application should be found. The other fixture tests use X11DisplayTest's connection,
 * and the last test runs its own Xvfb so it can kill the server and watch each adapter answer no.
 */
#include "PasteTargetProcess.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "X11AccessibilityTrust.h"
#include "X11ApplicationWorkspace.h"
#include "X11DisplayTest.h"
#include "X11PasteKeyPoster.h"
#include "X11RunningApplication.h"
#include "X11WindowInfo.h"

#include <QCoreApplication>
#include <QWidget>

using namespace Qt::StringLiterals;
using platform::X11Connection;
using platform::X11WindowInfo;

namespace {
// Declared ahead because FrontCase's arrange takes a Frontmost, and Frontmost in turn needs
// FrontCase complete as its parameter type.
class Frontmost;

// One way of having something in front, and what the workspace should make of it.
struct FrontCase
{
    const char *name;
    // Returns the started target so its process outlives the checks; nullptr when nothing was
    // started.
    std::function<std::unique_ptr<PasteTargetProcess>(Frontmost &, QWidget &own)> arrange;
    bool expectApplication; // else none
};

// Lets gtest print a case by its name instead of the raw bytes of the struct.
void PrintTo(const FrontCase &c, std::ostream *out)
{
    *out << c.name;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void.
std::unique_ptr<PasteTargetProcess> startTarget(const QString &display, PasteTargetProcess::Options options)
{
    auto target = std::make_unique<PasteTargetProcess>(display, options);
    EXPECT_TRUE(target->started());
    return target;
}

// The using-declarations make the fixture's protected members public so the free lambdas in the
// case table can reach them.
class Frontmost : public X11DisplayTest, public testing::WithParamInterface<FrontCase>
{
public:
    using X11DisplayTest::connection;
    using X11DisplayTest::display;
    using X11DisplayTest::waitUntilActive;
};
}

TEST_P(Frontmost, IsTheActiveWindowsProgram)
{
    const FrontCase &c = GetParam();
    QWidget own;
    own.setWindowTitle(u"Own window"_s);
    // Kept until the test ends so the target's window stays on screen while the workspace is
    // asked.
    std::unique_ptr<PasteTargetProcess> target = c.arrange(*this, own);
    platform::X11ApplicationWorkspace workspace(*connection);
    EXPECT_EQ(workspace.currentProcessId(), QCoreApplication::applicationPid());

    const std::shared_ptr<platform::RunningApplication> front = workspace.frontmostApplication();
    if (!c.expectApplication) {
        // Both cases without an application, no live window and the program's own window, must
        // give nullptr.
        EXPECT_EQ(front, nullptr);
        return;
    }
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(target);
    EXPECT_EQ(front->processId(), target->processId());
    EXPECT_EQ(front->localizedName(), u"voxtrel-paste-target"_s);
    EXPECT_FALSE(front->isTerminated());
    // The X11 workspace's result is cast to reach its window, which must be the target's own
    // window.
    EXPECT_EQ(static_cast<platform::X11RunningApplication &>(*front).window(), target->windowId());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Frontmost,
    testing::Values(
        // None at all, or (openbox leaves it so when a focused window is destroyed) one that is gone.
        FrontCase{"NoLiveWindowActive",
                  [](Frontmost &test, QWidget &) {
                      X11Connection &connection = *test.connection;
                      // The active window either is unset or names a window that no longer exists.
                      EXPECT_FALSE(X11WindowInfo::read(connection, X11WindowInfo::activeWindow(connection)));
                      return nullptr;
                  },
                  false},
        FrontCase{"AnotherProgramsWindow", [](Frontmost &test, QWidget &) { return startTarget(test.display, {}); },
                  true},
        FrontCase{"WindowWithoutNetWmPid",
                  [](Frontmost &test, QWidget &) {
                      auto target = startTarget(test.display, {.withoutWmPid = true});
                      const auto info = X11WindowInfo::read(*test.connection, target->windowId());
                      EXPECT_TRUE(info && info->processId); // from the X-Resource extension
                      return target;
                  },
                  true},
        FrontCase{"ThisProgramsOwnWindow",
                  [](Frontmost &test, QWidget &own) {
                      // The target starts first, then the program's own window is activated over
                      // it; no application is expected, not the target behind it.
                      auto target = startTarget(test.display, {});
                      own.show();
                      own.activateWindow();
                      EXPECT_TRUE(test.waitUntilActive(own.winId()));
                      return target;
                  },
                  false}),
    [](const testing::TestParamInfo<FrontCase> &info) { return info.param.name; });

using RunningApplication = X11DisplayTest;

TEST_F(RunningApplication, ActivatesItsWindowFromBehind)
{
    PasteTargetProcess target(display, {.title = u"Behind"_s});
    ASSERT_TRUE(target.started());
    platform::X11ApplicationWorkspace workspace(*connection);
    // Held while another window comes to the front, to show that the handle can bring its own
    // window back.
    const std::shared_ptr<platform::RunningApplication> remembered = workspace.frontmostApplication();
    ASSERT_NE(remembered, nullptr);

    PasteTargetProcess other(display, {.title = u"In front"_s});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(workspace.frontmostApplication()->processId(), other.processId());

    // Activating the remembered handle must move the active window back to the first target.
    EXPECT_TRUE(remembered->activate());
    EXPECT_TRUE(waitUntilActive(target.windowId()));
    EXPECT_EQ(workspace.frontmostApplication()->processId(), target.processId());
}

TEST_F(RunningApplication, IsTerminatedOnceItsWindowOrItsProcessIsGone)
{
    PasteTargetProcess withWindowGone(display, {.title = u"Window gone"_s});
    ASSERT_TRUE(withWindowGone.started());
    platform::X11ApplicationWorkspace workspace(*connection);
    // Taken while the first target is frontmost; the second handle is taken once the next target
    // has come to the front.
    const std::shared_ptr<platform::RunningApplication> windowGone = workspace.frontmostApplication();
    PasteTargetProcess withProcessGone(display, {.title = u"Process gone"_s});
    ASSERT_TRUE(withProcessGone.started());
    const std::shared_ptr<platform::RunningApplication> processGone = workspace.frontmostApplication();
    ASSERT_TRUE(windowGone && processGone);
    EXPECT_FALSE(windowGone->isTerminated());
    EXPECT_FALSE(processGone->isTerminated());

    // The window destroyed while its process lives on.
    xcb_destroy_window(connection->xcb(), withWindowGone.windowId());
    // Sync makes the server carry out the destruction before the handle is asked.
    ASSERT_TRUE(connection->sync());
    EXPECT_TRUE(windowGone->isTerminated());
    EXPECT_FALSE(windowGone->activate());

    // The process ended: terminated at once, before the server has even noticed.
    withProcessGone.kill();
    // No sync here: the handle must see the dead process without asking the server.
    EXPECT_TRUE(processGone->isTerminated());
}

// Everything on a connection whose server has gone away answers "no", at once.
TEST(X11AdaptersWithoutServer, AnswerNothingAndPostNothing)
{
    PrivateXServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "Xvfb did not start";
    std::unique_ptr<X11Connection> connection = X11Connection::open(server.display());
    ASSERT_TRUE(connection);
    platform::X11ApplicationWorkspace workspace(*connection);
    platform::X11AccessibilityTrust trust(*connection);
    int selectionFills = 0;
    // Counts selection fills, so the test can tell whether the poster went as far as filling the
    // selection.
    platform::X11PasteKeyPoster poster(*connection, [&] { return ++selectionFills, true; });
    // Creates a window of this process, so the handle below refers to a window whose owner is
    // known.
    const xcb_window_t window = xcb_generate_id(connection->xcb());
    xcb_create_window(connection->xcb(), XCB_COPY_FROM_PARENT, window, connection->rootWindow(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::optional<X11WindowInfo> info = X11WindowInfo::read(*connection, window);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->processId, QCoreApplication::applicationPid()); // from the X-Resource extension
    platform::X11RunningApplication handle(*connection, *info);
    EXPECT_FALSE(handle.isTerminated());
    EXPECT_TRUE(trust.isTrusted());

    server.kill();
    // Waits until the connection notices that the server is gone.
    processEventsUntil([&] { return !connection->isAlive(); });
    EXPECT_FALSE(connection->isAlive());
    EXPECT_EQ(workspace.frontmostApplication(), nullptr);
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(poster.postPaste());
    // Nothing was posted and the selection was never filled.
    EXPECT_EQ(selectionFills, 0);
    EXPECT_TRUE(handle.isTerminated());
    EXPECT_FALSE(handle.activate());
}

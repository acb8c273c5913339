#include "DisplaySession.h"

#include <gtest/gtest.h>

using platform::DisplaySession;

// displaySession() trusts XDG_SESSION_TYPE when it says wayland or x11. For any other value,
// including none, it picks Wayland only if WAYLAND_DISPLAY is non-empty.
TEST(DisplaySessionTest, TheSessionsOwnWordDecidesBeforeAWaylandDisplay)
{
    struct Case
    {
        const char *sessionType;
        const char *waylandDisplay;
        DisplaySession expected;
    };
    const Case cases[] = {
        {"wayland", "wayland-0", DisplaySession::wayland},
        {"wayland", "", DisplaySession::wayland},
        // An X11 session with a nested or leftover compositor's socket keeps the X11 adapters.
        {"x11", "wayland-1", DisplaySession::x11},
        {"x11", "", DisplaySession::x11},
        {"", "wayland-0", DisplaySession::wayland},
        {"tty", "wayland-0", DisplaySession::wayland},
        {"", "", DisplaySession::x11},
        {"tty", "", DisplaySession::x11},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::displaySession(c.sessionType, c.waylandDisplay), c.expected)
            << c.sessionType << " / " << c.waylandDisplay;
}

// choose() sets QT_QPA_PLATFORM from the session type (x11 gives "xcb", wayland gives
// "wayland;xcb"), and done() removes it again. A value the user had set before choose() is kept
// through both calls.
TEST(DisplaySessionTest, ChoosesTheSessionsPluginUnlessTheUserChoseOneAndLeavesNoTrace)
{
    qputenv("XDG_SESSION_TYPE", "x11");
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    qunsetenv("QT_QPA_PLATFORM");
    platform::QtPlatformChoice choice;
    choice.choose();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
    choice.done();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

    qputenv("XDG_SESSION_TYPE", "wayland");
    choice.choose();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland;xcb");
    choice.done();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    choice.choose();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    choice.done();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen") << "the user's choice stays";
}

/*
 * Gives each X11 display test its own connection in SetUp; the test skips without the display and
 * fails when the connection cannot be opened.
 */
#include "X11DisplayTest.h"

#include "TestSupport.h"
#include "X11WindowInfo.h"

void X11DisplayTest::SetUp()
{
    display = qEnvironmentVariable("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VOXTREL_TEST_DISPLAY is unset: run through scripts/test.sh, which starts Xvfb and openbox";
    QString error;
    connection = platform::X11Connection::open(display, &error);
    ASSERT_TRUE(connection) << error.toStdString();
}

bool X11DisplayTest::waitUntilActive(xcb_window_t window)
{
    // Uses processEventsUntil's default five-second timeout.
    return processEventsUntil([&] { return platform::X11WindowInfo::activeWindow(*connection) == window; });
}

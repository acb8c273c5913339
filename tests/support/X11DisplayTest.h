#pragma once

#include "X11Connection.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A test on the shared display of scripts/services/x11.sh (VOXTREL_TEST_DISPLAY): opens a
// connection of its own to it, or skips when the tests run without that display. Such tests take
// the ctest resource lock "x11-display".
class X11DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Runs the event loop until the window manager names `window` as the active one.
    bool waitUntilActive(xcb_window_t window);

    // The display's name, such as ":1".
    QString display;
    std::unique_ptr<platform::X11Connection> connection;
};

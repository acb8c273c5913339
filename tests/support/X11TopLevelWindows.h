#pragma once

#include "X11Connection.h"

#include <QString>

#include <set>
#include <vector>

// The top-level windows of a display as its user sees them, for tests that check what another
// program shows there and answer its dialogs.
class X11TopLevelWindows
{
public:
    // The root window's mapped children: the window manager's frames and override-redirect
    // popups, so any window that appears on screen adds one.
    static std::set<xcb_window_t> mapped(platform::X11Connection &connection);
    // The windows the window manager manages (_NET_CLIENT_LIST) whose title contains `text`.
    static std::vector<xcb_window_t> titled(platform::X11Connection &connection, const QString &text);
    // Ask the window manager to bring `window` forward, or to close it as its close button does;
    // false when the request could not be sent.
    static bool activate(platform::X11Connection &connection, xcb_window_t window);
    static bool close(platform::X11Connection &connection, xcb_window_t window);

private:
    static bool sendToWindowManager(platform::X11Connection &connection, xcb_window_t window, const char *request,
                                    uint32_t first, uint32_t second);
};

#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

namespace platform {

class X11Connection;

// What the window manager and the client tell about one top-level window, read in one round trip.
struct X11WindowInfo
{
    xcb_window_t window = XCB_WINDOW_NONE;
    // _NET_WM_PID, else the X-Resource extension's answer for the client that made the window.
    std::optional<qint64> processId;
    // Whether processId is a process on this machine (X-Resource answers only for local clients;
    // _NET_WM_PID counts when WM_CLIENT_MACHINE is absent or names this host).
    bool processIsLocal = false;
    QByteArray windowClass; // the class part of WM_CLASS, such as "XTerm"
    QString title;          // _NET_WM_NAME, else WM_NAME

    // The window the window manager names as active (_NET_ACTIVE_WINDOW), XCB_WINDOW_NONE when
    // there is none or the server did not answer.
    static xcb_window_t activeWindow(X11Connection &connection);
    // None when the window no longer exists or the server did not answer.
    static std::optional<X11WindowInfo> read(X11Connection &connection, xcb_window_t window);
    // Whether the window still exists; false too when the server did not answer.
    static bool exists(X11Connection &connection, xcb_window_t window);
};

}

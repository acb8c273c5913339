#pragma once

#include "RunningApplication.h"
#include "X11WindowInfo.h"

#include <QPointer>

namespace platform {

class X11Connection;

// Another program, known by the top-level window it had in front when the handle was taken.
class X11RunningApplication final : public RunningApplication
{
public:
    X11RunningApplication(X11Connection &connection, X11WindowInfo window);

    qint64 processId() const override;
    // The program's class name from WM_CLASS ("XTerm", "kate"), else the window's title.
    std::optional<QString> localizedName() const override;
    // True once its window is gone, its process has ended or the X server is gone.
    bool isTerminated() const override;
    // Asks the window manager to activate the remembered window, as a pager would; true when the
    // request reached the server.
    bool activate() override;

    xcb_window_t window() const { return m_info.window; }

private:
    QPointer<X11Connection> m_connection;
    X11WindowInfo m_info;
};

}

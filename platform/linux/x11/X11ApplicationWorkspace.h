#pragma once

#include "ApplicationWorkspace.h"

namespace platform {

class X11Connection;

// The desktop's programs as the window manager shows them: the frontmost one owns the active
// window (_NET_ACTIVE_WINDOW).
class X11ApplicationWorkspace final : public ApplicationWorkspace
{
public:
    explicit X11ApplicationWorkspace(X11Connection &connection) : m_connection(connection) {}

    // None when no window is active, its process cannot be told, or it is this program's own.
    std::shared_ptr<RunningApplication> frontmostApplication() override;
    qint64 currentProcessId() const override;

private:
    X11Connection &m_connection;
};

}

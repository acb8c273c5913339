#include "X11ApplicationWorkspace.h"

#include "X11Connection.h"
#include "X11RunningApplication.h"
#include "X11WindowInfo.h"

#include <QCoreApplication>

namespace platform {

std::shared_ptr<RunningApplication> X11ApplicationWorkspace::frontmostApplication()
{
    if (!m_connection.isAlive())
        return nullptr;
    std::optional<X11WindowInfo> active = X11WindowInfo::read(m_connection, X11WindowInfo::activeWindow(m_connection));
    // Without a process the handle could not be told from any other program's.
    if (!active || !active->processId || *active->processId == currentProcessId())
        return nullptr;
    return std::make_shared<X11RunningApplication>(m_connection, std::move(*active));
}

qint64 X11ApplicationWorkspace::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

}

#include "ForeignToplevelWorkspace.h"

#include "ForeignToplevelApplication.h"

#include <QCoreApplication>

namespace platform {

ForeignToplevelWorkspace::ForeignToplevelWorkspace(WaylandConnection &connection, const QString &ownAppId)
    : m_toplevels(connection), m_ownAppId(ownAppId.toUtf8())
{
}

std::shared_ptr<RunningApplication> ForeignToplevelWorkspace::frontmostApplication()
{
    std::shared_ptr<const ForeignToplevelList::Toplevel> front = m_toplevels.activated();
    if (!front || front->appId == m_ownAppId)
        return nullptr;
    return std::make_shared<ForeignToplevelApplication>(m_toplevels, std::move(front));
}

qint64 ForeignToplevelWorkspace::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

}

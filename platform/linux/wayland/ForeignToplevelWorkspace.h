#pragma once

#include "ApplicationWorkspace.h"
#include "ForeignToplevelList.h"

namespace platform {

// The desktop's programs as a Wayland compositor lists their windows: the frontmost one owns the
// activated top-level window.
class ForeignToplevelWorkspace final : public ApplicationWorkspace
{
public:
    // `ownAppId` is the application id of this program's own windows.
    ForeignToplevelWorkspace(WaylandConnection &connection, const QString &ownAppId);

    // None when no window is activated or it is one of this program's own.
    std::shared_ptr<RunningApplication> frontmostApplication() override;
    qint64 currentProcessId() const override;

    ForeignToplevelList &toplevels() { return m_toplevels; }

private:
    ForeignToplevelList m_toplevels;
    QByteArray m_ownAppId;
};

}

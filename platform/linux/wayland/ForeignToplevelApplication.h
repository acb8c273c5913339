#pragma once

#include "ForeignToplevelList.h"
#include "RunningApplication.h"

#include <QPointer>

namespace platform {

// Another program, known by the top-level window it had in front when the handle was taken. A
// Wayland compositor tells no process of a window; the window itself is the identity.
class ForeignToplevelApplication final : public RunningApplication
{
public:
    ForeignToplevelApplication(ForeignToplevelList &list, std::shared_ptr<const ForeignToplevelList::Toplevel> toplevel);

    // None: the compositor does not tell it.
    qint64 processId() const override { return 0; }
    // The window's application id ("foot", "org.kde.kate"), else its title.
    std::optional<QString> localizedName() const override;
    QByteArray appId() const { return m_toplevel->appId; }
    // True once the window is closed or the compositor is gone.
    bool isTerminated() const override;
    bool activate() override;
    // The same window.
    bool isSameApplication(const RunningApplication &other) const override;

private:
    QPointer<ForeignToplevelList> m_list;
    std::shared_ptr<const ForeignToplevelList::Toplevel> m_toplevel;
};

}

#pragma once

#include "TrayIcon.h"

#include <QSystemTrayIcon>

namespace platform {

// The tray item through QSystemTrayIcon, which picks the StatusNotifierItem or the older tray.
class QtTrayIcon final : public TrayIcon
{
public:
    QtTrayIcon();

    void show(QMenu &menu, QAction &primary) override;
    void render(const QIcon &icon, const QString &toolTip) override;

private:
    QSystemTrayIcon m_icon;
};

}

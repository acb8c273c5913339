#include "QtTrayIcon.h"

#include <QAction>
#include <QMenu>

namespace platform {

QtTrayIcon::QtTrayIcon() = default;

void QtTrayIcon::show(QMenu &menu, QAction &primary)
{
    // The panel (or Qt, for the older tray) opens the context menu on the secondary click itself.
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, &primary, [&primary](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            primary.trigger();
    });
    m_icon.setContextMenu(&menu);
    m_icon.show();
}

void QtTrayIcon::render(const QIcon &icon, const QString &toolTip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(toolTip);
}

}

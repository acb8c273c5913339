#include "QtTrayIcon.h"

#include <QCursor>
#include <QMenu>

namespace platform {

QtTrayIcon::QtTrayIcon()
{
    // A plain click opens the menu too, as the secondary click does.
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, &m_icon, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_icon.contextMenu())
            m_icon.contextMenu()->popup(QCursor::pos());
    });
}

void QtTrayIcon::show(QMenu &menu)
{
    m_icon.setContextMenu(&menu);
    m_icon.show();
}

void QtTrayIcon::render(const QIcon &icon, const QString &toolTip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(toolTip);
}

}

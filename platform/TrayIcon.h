#pragma once

#include <QString>

class QIcon;
class QMenu;

namespace platform {

// The program's item in the desktop's tray with its menu: a StatusNotifierItem where the
// desktop watches for them, the older system tray otherwise, nothing where there is neither
// (the window is then the way in). GUI thread.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;

    // Puts the item into the tray; a click opens `menu`, which must outlive the item.
    virtual void show(QMenu &menu) = 0;
    // One rendering: the icon and its tooltip, whose lines are separated by "\n".
    virtual void render(const QIcon &icon, const QString &toolTip) = 0;
};

}

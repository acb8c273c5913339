#pragma once

#include <QString>

class QAction;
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

    // Puts the item into the tray: a click runs `primary`, as a click on a Linux tray item opens
    // its program; the secondary click opens `menu`. Both must outlive the item.
    virtual void show(QMenu &menu, QAction &primary) = 0;
    // One rendering: the icon and its tooltip, whose lines are separated by "\n".
    virtual void render(const QIcon &icon, const QString &toolTip) = 0;
};

}

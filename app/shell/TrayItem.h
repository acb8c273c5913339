#pragma once

#include "DictationIndicator.h"
#include "shell/TrayAppearance.h"
#include "TrayIcon.h"

#include <QColor>

class QAction;
class QMenu;

// The program's tray item: each indicator value drawn as the icon, its tooltip and the menu's
// status line.
class TrayItem
{
public:
    // Renders `initial` and puts the item into the tray with `menu`; a click on the item runs
    // `open`. `labelColour` is the desktop's text colour, for values that need no attention. The
    // icon, the menu, its status line and `open` must outlive the item.
    TrayItem(platform::TrayIcon &icon, QMenu &menu, QAction &statusLine, QAction &open, const QColor &labelColour,
             DictationIndicator initial);

    void render(DictationIndicator indicator);

    static QColor colour(TrayAppearance::Tint tint, const QColor &labelColour);

private:
    platform::TrayIcon &m_icon;
    QAction &m_statusLine;
    const QColor m_labelColour;
};

#pragma once

#include "TrayIcon.h"

#include <QIcon>
#include <QList>

class QAction;
class QMenu;

// A tray that remembers every rendering and the menu it was shown with.
class FakeTrayIcon final : public platform::TrayIcon
{
public:
    struct Rendering
    {
        QIcon icon;
        QString toolTip;
    };

    QMenu *menu = nullptr;
    QAction *primary = nullptr; // what a click on the item runs
    QList<Rendering> renderings;

    void show(QMenu &shownMenu, QAction &primaryAction) override
    {
        menu = &shownMenu;
        primary = &primaryAction;
    }
    void render(const QIcon &icon, const QString &toolTip) override { renderings.append({icon, toolTip}); }
};

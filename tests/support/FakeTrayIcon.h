#pragma once

#include "TrayIcon.h"

#include <QIcon>
#include <QList>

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
    QList<Rendering> renderings;

    void show(QMenu &shownMenu) override { menu = &shownMenu; }
    void render(const QIcon &icon, const QString &toolTip) override { renderings.append({icon, toolTip}); }
};

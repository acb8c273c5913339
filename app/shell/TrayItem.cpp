/*
 * Draws each indicator value as the tray icon, its tooltip and the text of the menu's status line,
 * taking all three from TrayAppearance. The constructor renders before it shows the item, so the
 * item first appears with the initial value.
 */
#include "shell/TrayItem.h"

#include "views/kit/SymbolIcons.h"

#include <QAction>
#include <QIcon>

TrayItem::TrayItem(platform::TrayIcon &icon, QMenu &menu, QAction &statusLine, QAction &open,
                   const QColor &labelColour, DictationIndicator initial)
    : m_icon(icon), m_statusLine(statusLine), m_labelColour(labelColour)
{
    render(initial);
    m_icon.show(menu, open);
}

QColor TrayItem::colour(TrayAppearance::Tint tint, const QColor &labelColour)
{
    switch (tint) {
    case TrayAppearance::Tint::red:
        return QColor(0xFF, 0x3B, 0x30);
    case TrayAppearance::Tint::orange:
        return QColor(0xFF, 0x95, 0x00);
    case TrayAppearance::Tint::label:
        break;
    }
    // Only the label tint gets to this line and takes the caller's colour; red and orange are
    // fixed whatever the desktop's theme.
    return labelColour;
}

void TrayItem::render(DictationIndicator indicator)
{
    const TrayAppearance appearance = TrayAppearance::of(indicator);
    m_icon.render(SymbolIcons::icon(appearance.symbol, colour(appearance.tint, m_labelColour)), appearance.toolTip);
    m_statusLine.setText(appearance.line);
}

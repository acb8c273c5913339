/*
 * Builds the program's single light look: a proxy style over Fusion and a fixed palette drawn from
 * the brand colours, both set for the whole application by apply. markDestructive stores a dynamic
 * property on an action. When the style draws a menu item, it searches that menu's actions for a
 * flagged one with the same text and draws the item's text in the recording colour. apply sets the
 * application's style and palette, so it needs the application object to exist.
 */
#include "views/kit/LightAppearance.h"

#include "views/kit/Brand.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Name of the dynamic property that markDestructive sets on an action and that isDestructive reads
// back at draw time.
constexpr char destructive[] = "destructive";

// Fusion, with the menu items of destructive actions written in the recording colour.
class LightStyle final : public QProxyStyle
{
public:
    explicit LightStyle(QStyle *fusion) : QProxyStyle(fusion) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        const auto *menu = qobject_cast<const QMenu *>(widget);
        // Only menu items drawn for a QMenu are checked; every other control goes straight to
        // Fusion unchanged.
        if (element == CE_MenuItem && item && menu && isDestructive(*menu, item->text)) {
            // A copy is recoloured, so the option the caller passed in is left as it was.
            QStyleOptionMenuItem marked(*item);
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                marked.palette.setColor(QPalette::Active, role, Brand::recording());
            // Inactive Text is set as well, so the item keeps its colour when its window is not
            // the active one.
            marked.palette.setColor(QPalette::Inactive, QPalette::Text, Brand::recording());
            QProxyStyle::drawControl(element, &marked, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // The option names the item only by its text.
    static bool isDestructive(const QMenu &menu, const QString &text)
    {
        const auto actions = menu.actions();
        return std::any_of(actions.begin(), actions.end(), [&text](const QAction *action) {
            // Item text carries any shortcut after a tab, as in "Delete\tDel", so only the part
            // before the tab is compared. An unflagged action whose text equals a flagged one in
            // the same menu is coloured too.
            return action->property(destructive).toBool() && action->text() == text.section(u'\t', 0, 0);
        });
    }
};
}

namespace LightAppearance {
void markDestructive(QAction &action)
{
    action.setProperty(destructive, true);
}

QPalette palette()
{
    const QColor white(Qt::white);
    // The muted colour made 50 % lighter, so disabled text reads fainter than placeholder text.
    const QColor disabledText = Brand::muted().lighter(150);
    // The two-colour constructor derives a value for every role from ink and white; the lines
    // below then override each role used here.
    QPalette palette(Brand::ink(), white);
    palette.setColor(QPalette::Window, white);
    palette.setColor(QPalette::WindowText, Brand::ink());
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, Brand::surface());
    palette.setColor(QPalette::Text, Brand::ink());
    palette.setColor(QPalette::PlaceholderText, Brand::muted());
    palette.setColor(QPalette::Button, Brand::surface());
    palette.setColor(QPalette::ButtonText, Brand::ink());
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::Highlight, Brand::ink());
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, Brand::ink());
    palette.setColor(QPalette::LinkVisited, Brand::ink());
    palette.setColor(QPalette::ToolTipBase, Brand::ink());
    palette.setColor(QPalette::ToolTipText, white);
    palette.setColor(QPalette::Light, white);
    palette.setColor(QPalette::Midlight, Brand::surface());
    palette.setColor(QPalette::Mid, Brand::line());
    palette.setColor(QPalette::Dark, Brand::muted());
    palette.setColor(QPalette::Shadow, Brand::line().darker(130));
    // Only these disabled roles and the three below are overridden; other disabled roles keep what
    // the constructor derived.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, white);
    palette.setColor(QPalette::Disabled, QPalette::Button, Brand::surface());
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Brand::muted());
    return palette;
}

void apply()
{
    // If Fusion cannot be created, the platform style stays and only the palette applies; the
    // application takes ownership of the style passed to setStyle.
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(new LightStyle(fusion));
    // Set after the style, because changing the application style resets the palette to that
    // style's default.
    QApplication::setPalette(palette());
}
}

#include "views/kit/LightAppearance.h"

#include "views/kit/Brand.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace LightAppearance {
QPalette palette()
{
    const QColor white(Qt::white);
    const QColor disabledText = Brand::muted().lighter(150);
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
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, white);
    palette.setColor(QPalette::Disabled, QPalette::Button, Brand::surface());
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Brand::muted());
    return palette;
}

void apply()
{
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(fusion);
    QApplication::setPalette(palette());
}
}

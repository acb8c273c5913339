/*
 * Turns a TextStyle into a QFont and applies that font, and the colour when one is set, to a
 * widget.
 */
#include "views/kit/TextStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

QFont TextStyle::font() const
{
    // A monospaced style starts from the system's fixed-width font, and any other style from the
    // application's default font.
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // A tracking of 0 leaves the font's letter spacing untouched.
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void TextStyle::applyTo(QWidget &widget) const
{
    if (auto *label = qobject_cast<QLabel *>(&widget))
        label->setTextFormat(Qt::PlainText);
    widget.setFont(font());
    if (!colour.isValid())
        return;
    QPalette palette = widget.palette();
    // The Active and Inactive groups are set for each role, so the colour stays the same when the
    // window loses focus; the Disabled group keeps the palette's colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
    }
    widget.setPalette(palette);
}

#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// How a piece of text looks: a pixel size of the desktop's font (so the layout is the same at
// every screen density), a weight, extra letter spacing in pixels and a colour.
struct TextStyle
{
    int pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
    qreal tracking = 0;
    QColor colour = {};       // invalid: the palette's text colour
    bool monospaced = false;

    QFont font() const;
    // Sets the font, and the colour (when valid) for every role a text widget draws with. A label
    // shows its text as it is: texts from outside (a service's message, a window's name, an
    // account's e-mail address) must never be read as markup.
    void applyTo(QWidget &widget) const;
};

/*
 * A button drawn as plain text, with an optional symbol to its left. sizeHint and paintEvent share
 * symbolWidth and focusMargin, so the painted layout matches the size the button asks for. The
 * colour comes from the style, or from the palette's active ButtonText when the style has none.
 */
#include "views/kit/TextButton.h"

#include "views/kit/SymbolIcons.h"

#include <QPainter>

namespace {
constexpr int symbolGap = 5;
constexpr int focusMargin = 2;
}

TextButton::TextButton(const QString &text, const TextStyle &style, QWidget *parent)
    : QAbstractButton(parent), m_style(style)
{
    setText(text);
    setFont(style.font());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    // updateGeometry is needed because adding or removing a symbol changes the width in sizeHint.
    updateGeometry();
    update();
}

// With pixelSize 13 the symbol takes 13 + 5 = 18 pixels, and 0 when no symbol is set.
int TextButton::symbolWidth() const { return m_symbol.isEmpty() ? 0 : m_style.pixelSize + symbolGap; }

QColor TextButton::colour() const
{
    return m_style.colour.isValid() ? m_style.colour : palette().color(QPalette::Active, QPalette::ButtonText);
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A 13-pixel symbol with text 60 wide and 16 tall gives 18 + 60 + 4 = 82 by 20.
    return {symbolWidth() + metrics.horizontalAdvance(text()) + 2 * focusMargin, metrics.height() + 2 * focusMargin};
}

QSize TextButton::minimumSizeHint() const { return sizeHint(); }

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.7 : 1.0);
    // The horizontal margin keeps the text clear of the dotted focus rectangle drawn at the
    // widget's edge.
    QRect area = rect().adjusted(focusMargin, 0, -focusMargin, 0);
    if (!m_symbol.isEmpty()) {
        const int side = m_style.pixelSize;
        // The symbol is a square of the text's pixel size, centred vertically.
        const QRect box(area.left(), (height() - side) / 2, side, side);
        painter.drawPixmap(box, SymbolIcons::pixmap(m_symbol, colour(), box.size(), devicePixelRatioF()));
        area.setLeft(area.left() + symbolWidth());
    }
    painter.setPen(colour());
    painter.setFont(font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        // The focus rectangle is drawn at 0.5 opacity; the -1 insets keep its right and bottom
        // lines inside the widget.
        painter.setOpacity(0.5);
        painter.setPen(QPen(colour(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

/*
 * A round button that shows only a symbol. The constructor fixes it to a square of `diameter`
 * pixels. hitButton accepts presses only inside the circle that fits that square. paintEvent
 * draws, in order, the optional fill, a focus ring, and the symbol pixmap centred and tinted.
 * setFill and setTint store a colour and schedule a repaint.
 */
#include "views/kit/SymbolButton.h"

#include "views/kit/Brand.h"
#include "views/kit/SymbolIcons.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString &symbol, int symbolSize, int diameter, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_tint(Brand::ink())
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
}

void SymbolButton::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void SymbolButton::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

bool SymbolButton::hitButton(const QPoint &position) const
{
    const QPointF centre = QRectF(rect()).center();
    // Adding 0.5 measures from the pixel's centre: with diameter 32 the centre is (16,16), so
    // pixel (0,16) gives offset (-15.5, 0.5), which lies inside radius 16.
    const QPointF offset = QPointF(position) + QPointF(0.5, 0.5) - centre;
    const qreal radius = std::min(width(), height()) / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled draws at 0.4 opacity and pressed at 0.7; the opacity covers the fill, the ring and
    // the symbol alike.
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.7 : 1.0);
    // The half-pixel inset keeps the antialiased edge of the circle inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::line().darker(120), 1.5));
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // For diameter 32 and symbol size 16, the box sits at (8,8) and is 16×16.
    const QRect box((width() - m_symbolSize) / 2, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize);
    painter.drawPixmap(box, SymbolIcons::pixmap(m_symbol, m_tint, box.size(), devicePixelRatioF()));
}

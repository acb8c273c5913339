/*
 * Draws eight spokes around the widget's centre and shifts which one is brightest every 100 ms.
 * The timer starts when the widget is shown and stops when it is hidden, so a hidden spinner
 * neither ticks nor repaints.
 */
#include "views/kit/ActivitySpinner.h"

#include <QPainter>

namespace {
constexpr int spokes = 8;
}

ActivitySpinner::ActivitySpinner(int side, const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setInterval(100);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // m_step cycles through 0 to 7, and each step schedules a repaint.
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    // The spokes run from 45% of the outer radius out to one pixel inside the edge.
    const qreal outer = width() / 2.0 - 1, inner = outer * 0.45;
    for (int i = 0; i < spokes; ++i) {
        QColor spoke = m_colour;
        // Spoke i gets the colour's alpha times 0.25 + 0.75 × ((8 + i − step) % 8) / 7; adding 8
        // keeps the remainder non-negative. At step 3, spoke 2 gives 7/7 (full alpha) and spoke 3
        // gives 0 (a quarter).
        spoke.setAlphaF(m_colour.alphaF() * (0.25f + 0.75f * float((spokes + i - m_step) % spokes) / (spokes - 1)));
        painter.setPen(QPen(spoke, std::max(1.5, width() / 8.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        // Each spoke is drawn straight up, then the painter turns 45° for the next.
        painter.rotate(360.0 / spokes);
    }
}

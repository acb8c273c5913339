/*
 * Draws the program's robot mark with QPainter. The static paint maps a 64 × 64 design grid onto
 * any bounds and fills rounded shapes and strokes in ink and white. paintEvent only calls paint
 * over the widget's own rect, and other code can call paint to draw the mark into its own painter.
 */
#include "views/kit/RobotMark.h"

#include "views/kit/Brand.h"
#include "views/kit/Decoration.h"

#include <QPainter>
#include <QPainterPath>

RobotMark::RobotMark(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    Decoration::markDecorative(*this);
}

void RobotMark::paint(QPainter &painter, const QRectF &bounds)
{
    // save and restore enclose every change to the transform, pen and render hints, so the
    // caller's painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.topLeft());
    // Everything below is in grid units, pen widths included. Example: bounds of 32 × 32 scale by
    // 0.5, so the 50-unit head is drawn 25 px wide.
    painter.scale(bounds.width() / 64.0, bounds.height() / 64.0);

    const auto roundedRect = [&painter](const QRectF &rect, qreal radius, const QColor &fill) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.fillPath(path, fill);
    };
    const auto stroke = [&painter](const QColor &colour, qreal width) {
        // Round caps extend each stroke past its end points by half its width.
        QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
    };

    // Order matters: later shapes paint over earlier ones, so the face covers the head and the
    // eyes and wave cover the face.
    roundedRect({7, 9, 50, 49}, 17, Brand::ink());                 // head
    stroke(Brand::ink(), 4);
    // The antenna starts at y 10, one unit inside the head's top edge at 9, so no gap shows
    // between them.
    painter.drawLine(QPointF(32, 10), QPointF(32, 4));              // antenna
    roundedRect({13, 20, 38, 25}, 9, Qt::white);                    // face
    roundedRect({20, 28, 4, 6}, 1, Brand::ink());                   // left eye
    roundedRect({40, 28, 4, 6}, 1, Brand::ink());                   // right eye
    stroke(Brand::ink(), 2);                                        // sound wave
    painter.drawLine(QPointF(29, 29), QPointF(29, 33));
    painter.drawLine(QPointF(33, 26), QPointF(33, 37));
    painter.drawLine(QPointF(37, 29), QPointF(37, 33));
    // The mouth at y 51 lies below the face, which spans 20 to 45, on the ink head, hence white.
    stroke(Qt::white, 3);
    painter.drawLine(QPointF(28, 51), QPointF(36, 51));             // mouth
    painter.restore();
}

void RobotMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect());
}

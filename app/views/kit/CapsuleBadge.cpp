/*
 * Gives a fixed-size label a light capsule with a hairline outline. It paints the capsule first,
 * then lets QLabel draw the text over it.
 */
#include "views/kit/CapsuleBadge.h"

#include "views/kit/Brand.h"
#include "views/kit/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

CapsuleBadge::CapsuleBadge(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    TextStyle{.pixelSize = 9, .weight = QFont::Medium, .tracking = 1, .colour = Brand::ink()}.applyTo(*this);
    // The margins put 13 pixels beside and 9 above and below the text. The fixed size policy keeps
    // the badge at that size hint instead of stretching.
    setContentsMargins(13, 9, 13, 9);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::paintEvent(QPaintEvent *event)
{
    {
        // The painter lives in its own block so it is finished before QLabel::paintEvent opens its
        // own painter on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        // A radius of half the height makes both ends full semicircles.
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, Brand::surface());
        painter.setPen(QPen(Brand::line(), 1));
        painter.drawPath(path);
    }
    QLabel::paintEvent(event);
}

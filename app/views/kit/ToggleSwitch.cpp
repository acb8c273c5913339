/*
 * A fixed 30×18 checkable switch. paintEvent draws the track, then the knob at the end that
 * matches isChecked, then a focus outline.
 */
#include "views/kit/ToggleSwitch.h"

#include "views/kit/Brand.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // The switch is fixed to its hint, so layouts never stretch it.
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const { return {30, 18}; }

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(Brand::line().darker(110), 1));
    painter.setBrush(isChecked() ? Brand::ink() : QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // After the half-pixel inset the track is 29×17, so the knob is 13 pixels across with a
    // 2-pixel gap. Checked, the knob's x is 29.5 - 2 - 13 = 14.5; unchecked, it is 2.5.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(Brand::line().darker(120), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::muted(), 1.5));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

/*
 * Shows a 0 to 1 input level as a QProgressBar over 0 to 100. It paints the bar as a rounded grey
 * track with a recording-coloured fill.
 */
#include "views/kit/LevelMeter.h"

#include "views/kit/Brand.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

LevelMeter::LevelMeter(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setFixedSize(44, 6);
    setAccessibleName(u"Input level"_s);
}

void LevelMeter::setLevel(float level)
{
    // Non-finite input becomes 0, then the level is clamped to 0 to 1, scaled and rounded. For
    // example, 0.424 gives 42, 1.7 gives 100 and NaN gives 0.
    setValue(int(std::lround(std::clamp(std::isfinite(level) ? level : 0.0f, 0.0f, 1.0f) * 100)));
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    painter.setBrush(Brand::line());
    painter.drawRoundedRect(track, radius, radius);
    // At zero only the empty track is drawn.
    if (value() <= minimum())
        return;
    // Never thinner than the bar is high, so a quiet voice still shows.
    const qreal width = std::max(track.height(), track.width() * value() / maximum());
    painter.setBrush(Brand::recording());
    // For example, a value of 5 on the 44-pixel track gives 2.2 pixels, which is raised to the
    // 6-pixel height.
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(width, track.height())), radius, radius);
}

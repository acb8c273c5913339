/*
 * Draws a capsule button sized from its label: the text width plus side padding, and the font
 * height plus vertical padding. Painting fills a rounded rect whose radius is half its height, in
 * ink or light grey depending on the look. A muted ring is added when the button has focus, and
 * the label is centred. Everything is faded by drawnOpacity.
 */
#include "views/kit/PillButton.h"

#include "views/kit/Brand.h"
#include "views/kit/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int sidePadding = 17;
constexpr int verticalPadding = 11;
const QColor plainFill = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
}

PillButton::PillButton(const QString &text, Look look, QWidget *parent) : QAbstractButton(parent), m_look(look)
{
    setText(text);
    setFont(TextStyle{.pixelSize = 12, .weight = QFont::Medium}.font());
    setCursor(Qt::PointingHandCursor);
    // With the fixed policy and a minimum equal to the hint, layouts neither shrink nor stretch
    // the button.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal PillButton::drawnOpacity() const
{
    if (!isEnabled())
        return 0.4;
    // Disabled takes precedence over pressed.
    return isDown() ? 0.7 : 1.0;
}

QSize PillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: a 40 px label in a font 15 px high gives 74 × 37.
    return {metrics.horizontalAdvance(text()) + 2 * sidePadding, metrics.height() + 2 * verticalPadding};
}

QSize PillButton::minimumSizeHint() const { return sizeHint(); }

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    // A half-pixel inset puts the antialiased edge on pixel centres, so the focus ring is not
    // clipped at the widget's border.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes the short ends fully round.
    const qreal radius = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    const bool prominent = m_look == Look::prominent;
    painter.fillPath(path, prominent ? Brand::ink() : plainFill);
    if (hasFocus()) {
        painter.setPen(QPen(Brand::muted(), 1.5));
        painter.drawPath(path);
    }
    painter.setPen(prominent ? QColor(Qt::white) : Brand::ink());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

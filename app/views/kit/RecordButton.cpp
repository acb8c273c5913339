/*
 * Paints the main button as a fixed 186 × 50 ink capsule with a symbol and a title centred
 * together as one group. setContent stores both; an empty symbol shows a white spinner child
 * placed over the symbol's box, and painting then leaves the symbol out. symbolBox alone positions
 * the group and is used by painting, resizing and setContent, so the spinner and the drawn symbol
 * sit in the same place.
 */
#include "views/kit/RecordButton.h"

#include "views/kit/ActivitySpinner.h"
#include "views/kit/Brand.h"
#include "views/kit/SymbolIcons.h"
#include "views/kit/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int contentGap = 10;
constexpr int symbolSize = 16;
}

RecordButton::RecordButton(QWidget *parent) : QAbstractButton(parent), m_spinner(new ActivitySpinner(symbolSize, Qt::white, this))
{
    setFixedSize(186, 50);
    setFont(TextStyle{.pixelSize = 14, .weight = QFont::Medium}.font());
    setCursor(Qt::PointingHandCursor);
    m_spinner->hide();
}

void RecordButton::setContent(const QString &symbol, const QString &title)
{
    m_symbol = symbol;
    setText(title);
    // The title is also the accessible name, so screen readers follow each change of content.
    setAccessibleName(title);
    m_spinner->setVisible(isSpinning());
    // The spinner is moved here as well as on resize, because a title of a different width shifts
    // the centred group.
    m_spinner->move(symbolBox().topLeft());
    update();
}

QRect RecordButton::symbolBox() const
{
    // Example: a 100 px title gives a content width of 126, so the box sits at x = (186 − 126) / 2
    // = 30 and y = (50 − 16) / 2 = 17.
    const int contentWidth = symbolSize + contentGap + QFontMetrics(font()).horizontalAdvance(text());
    return {(width() - contentWidth) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize};
}

void RecordButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_spinner->move(symbolBox().topLeft());
}

void RecordButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, Brand::ink());
    if (hasFocus()) {
        painter.setPen(QPen(Brand::muted(), 2));
        painter.drawPath(capsule);
    }

    // Pressed or waiting, the content dims; the capsule stays.
    painter.setOpacity(!isEnabled() ? 0.6 : isDown() ? 0.7 : 1.0);
    const QRect box = symbolBox();
    // While spinning, the spinner child draws in this box, so no pixmap is drawn.
    if (!isSpinning())
        painter.drawPixmap(box, SymbolIcons::pixmap(m_symbol, Qt::white, box.size(), devicePixelRatioF()));
    painter.setPen(Qt::white);
    painter.setFont(font());
    // QRect::right() is inclusive, hence the + 1 before the gap.
    painter.drawText(QRect(box.right() + 1 + contentGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

/*
 * Builds a card: a heading of a title and a wrapping subtitle, stacked above an empty vertical
 * layout that callers fill through content(). Both sit inside 22 px margins with 15 px between
 * them. paintEvent draws a rounded surface with a hairline border behind them and replaces
 * QFrame's own frame drawing.
 */
#include "views/kit/SettingsCard.h"

#include "views/kit/Brand.h"
#include "views/kit/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsCard::SettingsCard(const QString &title, const QString &subtitle, QWidget *parent)
    : QFrame(parent), m_title(new QLabel(title)), m_subtitle(new QLabel(subtitle)), m_content(new QVBoxLayout)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    TextStyle{.pixelSize = 16, .weight = QFont::Medium, .colour = Brand::ink()}.applyTo(*m_title);
    TextStyle{.pixelSize = 12, .colour = Brand::muted()}.applyTo(*m_subtitle);
    // Wrapping lets a long subtitle grow downward instead of widening the card.
    m_subtitle->setWordWrap(true);
    m_title->setAccessibleName(title);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);

    m_content->setSpacing(12);
    // Zero margins line the caller's widgets up with the heading at the card's 22 px inset.
    m_content->setContentsMargins(0, 0, 0, 0);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(15);
    stack->addLayout(heading);
    stack->addLayout(m_content);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A half-pixel inset keeps the 1 px border inside the widget and sharp; the corner radius is
    // 18.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(path, Brand::surface());
    painter.setPen(QPen(Brand::line(), 1));
    painter.drawPath(path);
}

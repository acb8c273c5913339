/*
 * A row with a decorative icon label followed by a stretching text label. The constructor styles
 * the text and builds the layout, then renders the first symbol through setSymbol. The symbol is
 * tinted with the style's colour, or with the palette's WindowText when the style has none.
 */
#include "views/kit/SymbolLabel.h"

#include "views/kit/Decoration.h"
#include "views/kit/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel), m_text(new QLabel(text)), m_style(style)
{
    style.applyTo(*m_text);
    Decoration::markDecorative(*m_icon);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // AlignTop keeps the symbol level with the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    setSymbol(symbol);
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    // Rendering is skipped only when the symbol is the same and a pixmap is present; a null
    // pixmap, such as one for an unknown name, is tried again on each call.
    if (symbol == m_symbol && !m_icon->pixmap().isNull())
        return;
    m_symbol = symbol;
    const QColor tint = m_style.colour.isValid() ? m_style.colour : palette().color(QPalette::WindowText);
    const int side = m_style.pixelSize;
    const int lineHeight = QFontMetrics(m_style.font()).height();
    // The label is as wide as the pixel size and one line tall: with pixelSize 13 and a line
    // height of 16, the label is 13×16 and the 13×13 symbol is centred inside it.
    m_icon->setFixedSize(side, lineHeight);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(SymbolIcons::pixmap(symbol, tint, {side, side}, devicePixelRatioF()));
}

void SymbolLabel::setText(const QString &text) { m_text->setText(text); }

void SymbolLabel::setWordWrap(bool wrap) { m_text->setWordWrap(wrap); }

QString SymbolLabel::text() const { return m_text->text(); }

/*
 * A QIconEngine that draws through SymbolIcons::pixmap, so a QIcon gets a fresh, sharp rendering
 * at every size. paint and pixmap both go through scaledPixmap, which picks the tint for the icon
 * mode and ignores the state. clone copies the name and the tint.
 */
#include "views/kit/SymbolIconEngine.h"

#include "views/kit/SymbolIcons.h"

#include <QPainter>

using namespace Qt::StringLiterals;

SymbolIconEngine::SymbolIconEngine(QString name, QColor tint) : m_name(std::move(name)), m_tint(std::move(tint)) {}

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // Uses the painted device's pixel ratio so high-density screens get full resolution; without a
    // device it falls back to 1.0.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    return SymbolIcons::pixmap(m_name, tintFor(mode), size, scale);
}

// The drawings are vector, so any requested size is served exactly as asked.
QSize SymbolIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State) { return size; }

QIconEngine *SymbolIconEngine::clone() const { return new SymbolIconEngine(m_name, m_tint); }

QString SymbolIconEngine::key() const { return u"voxtrel.symbol"_s; }

QString SymbolIconEngine::iconName() { return m_name; }

// An icon is null when SymbolIcons has no drawing for the name.
bool SymbolIconEngine::isNull() { return !SymbolIcons::contains(m_name); }

QColor SymbolIconEngine::tintFor(QIcon::Mode mode) const
{
    if (mode != QIcon::Disabled)
        return m_tint;
    QColor dimmed = m_tint;
    // The disabled mode scales the tint's own alpha: an opaque tint becomes 0.4, and a tint at 0.5
    // becomes 0.2.
    dimmed.setAlphaF(m_tint.alphaF() * 0.4f);
    return dimmed;
}

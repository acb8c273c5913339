/*
 * Stores the transcript as one string plus a list of line spans (start and length) made by
 * wrapping the text at the viewport width. setText finds where the new text departs from the old
 * and wraps again only from the line before that point. It then resizes the scroll range and
 * repaints. paintEvent draws only the spans inside the visible band, laying each one out again as
 * a single line. A width or font change wraps everything again; whether the view sat at the bottom
 * is read before a change so it can stay there.
 */
#include "views/kit/LiveTranscriptView.h"

#include "views/kit/TextDiff.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
// Breaks at spaces where possible and inside a word wider than the line, so no span is wider than
// the layout width.
QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// A line break in the transcript ends a line here as it does in the editor.
QString forLayout(QString text)
{
    // LineSeparator is one character, as '\n' is, so positions in the layout still match positions
    // in m_text.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}
}

LiveTranscriptView::LiveTranscriptView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LiveTranscriptView::setText(const QString &text)
{
    // Read before the range changes: a view at the maximum, including an empty one where both are
    // 0, follows the end once the new lines are added.
    const bool followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    const qsizetype changedAt = TextDiff::commonPrefixLength(m_text, text);
    m_text = text;
    // A changed word can move back onto the line before it, so that line is laid out again too.
    layOutFrom(std::max<qsizetype>(0, lineAt(changedAt) - 1));
    updateScrollRange(followEnd);
    viewport()->update();
}

void LiveTranscriptView::setLineSpacing(int spacing)
{
    m_lineSpacing = spacing;
    // Spacing changes only the pitch, not where lines break, so nothing is laid out again.
    updateScrollRange(false);
    viewport()->update();
}

qsizetype LiveTranscriptView::lineAt(qsizetype position) const
{
    // The last line that starts at or before `position`.
    auto after = std::upper_bound(m_lines.cbegin(), m_lines.cend(), position,
                                  [](qsizetype at, const Line &line) { return at < line.start; });
    return std::max<qsizetype>(0, (after - m_lines.cbegin()) - 1);
}

void LiveTranscriptView::layOutFrom(qsizetype firstLine)
{
    m_layoutWidth = viewport()->width();
    // An index past the end is treated as the end, so the resize below never grows the list.
    firstLine = std::min(firstLine, m_lines.size());
    // Re-wrapping starts where the chosen line started. With no lines it starts at 0; an index
    // equal to the line count starts at the end of the text and lays out nothing.
    const qsizetype start = firstLine < m_lines.size() ? m_lines[firstLine].start : (m_lines.isEmpty() ? 0 : m_text.size());
    // Drops the chosen line and every line after it; they are rebuilt from the text that follows.
    m_lines.resize(firstLine);
    // Counts only lines made by this call, so the early return reports zero.
    m_laidOut = 0;
    if (start >= m_text.size())
        return;
    // Only the tail from start is handed to the layout, so a change near the end of a long
    // transcript wraps only a few lines.
    QTextLayout layout(forLayout(m_text.sliced(start)), font());
    layout.setTextOption(wrapping());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A viewport of zero width is laid out as 1 pixel wide.
        line.setLineWidth(std::max(1, m_layoutWidth));
        // Layout positions are relative to the slice, so start is added back to get positions in
        // m_text.
        m_lines.append({start + line.textStart(), line.textLength()});
        ++m_laidOut;
    }
    layout.endLayout();
}

qreal LiveTranscriptView::linePitch() const { return QFontMetricsF(font()).height() + m_lineSpacing; }

void LiveTranscriptView::updateScrollRange(bool followEnd)
{
    // Example: 10 lines at a 17.5 px pitch give 175 px of content; in a 100 px viewport the bar
    // runs from 0 to 75.
    const int contentHeight = int(std::ceil(m_lines.size() * linePitch()));
    QScrollBar &bar = *verticalScrollBar();
    bar.setRange(0, std::max(0, contentHeight - viewport()->height()));
    bar.setPageStep(viewport()->height());
    bar.setSingleStep(int(linePitch()));
    if (followEnd)
        bar.setValue(bar.maximum());
}

void LiveTranscriptView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const qreal pitch = linePitch();
    const int offset = verticalScrollBar()->value();
    const qsizetype first = std::max<qsizetype>(0, qsizetype(offset / pitch));
    const qsizetype last = std::min<qsizetype>(m_lines.size(), qsizetype((offset + viewport()->height()) / pitch) + 1);
    for (qsizetype i = first; i < last; ++i) {
        QTextLayout layout(forLayout(m_text.sliced(m_lines[i].start, m_lines[i].length)), font());
        layout.setTextOption(wrapping());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Doubling the width keeps a stored span, laid out alone, from wrapping a second time.
        line.setLineWidth(std::max(1, m_layoutWidth) * 2); // the break is already chosen
        layout.endLayout();
        // Each span is drawn at its line index times the pitch, shifted up by the scroll offset.
        layout.draw(&painter, QPointF(0, i * pitch - offset));
    }
}

bool LiveTranscriptView::viewportEvent(QEvent *event)
{
    // The viewport narrows when the scroll bar appears, without the view itself being resized.
    if (event->type() == QEvent::Resize) {
        const bool followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
        // Only a width change wraps the text again; a change in height just resizes the scroll
        // range.
        if (viewport()->width() != m_layoutWidth)
            layOutFrom(0);
        updateScrollRange(followEnd);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LiveTranscriptView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Glyph widths change with the font, so every line is wrapped again; the view does not
        // keep following the end here.
        layOutFrom(0);
        updateScrollRange(false);
    }
}

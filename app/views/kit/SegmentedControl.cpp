/*
 * A row of segments that stores its labels, the index shown as selected, and the segment under a
 * mouse press. Showing a selection and reporting a pick are separate paths. setCurrentIndex only
 * repaints and notifies screen readers, while clicks, arrow keys and choose only emit activated;
 * the owner then decides whether to call setCurrentIndex. Segments share the width equally inside
 * a 2 px inset, and segmentRect is the geometry used for painting, hit-testing and the accessible
 * children.
 */
#include "views/kit/SegmentedControl.h"

#include "views/kit/Brand.h"
#include "views/kit/SegmentedControlAccessible.h"
#include "views/kit/TextStyle.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {
constexpr int segmentPadding = 14;
constexpr int inset = 2;
const QColor trackColour = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
}

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent) : QWidget(parent), m_segments(segments)
{
    // Installing from the constructor puts the factory in place before any control can be queried;
    // later calls do nothing.
    SegmentedControlAccessible::install();
    setFont(TextStyle{.pixelSize = 12, .weight = QFont::Medium}.font());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::setCurrentIndex(int index)
{
    // The same index causes neither a repaint nor an accessibility event.
    if (index == m_current)
        return;
    const int previous = std::exchange(m_current, index);
    update();
    if (QAccessible::isActive())
        ChoiceAccessibles::notifyChoice(QAccessible::queryAccessibleInterface(this), previous, index);
}

void SegmentedControl::choose(int index)
{
    // Indices out of range, -1 included, emit nothing.
    if (index >= 0 && index < m_segments.size())
        Q_EMIT activated(index);
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &segment : m_segments)
        widest = std::max(widest, metrics.horizontalAdvance(segment));
    // Every segment is as wide as the widest label plus padding. Example: three labels, the widest
    // 50 px, give 3 × 78 + 4 = 238.
    return {int(m_segments.size()) * (widest + 2 * segmentPadding) + 2 * inset, metrics.height() + 12};
}

QSize SegmentedControl::minimumSizeHint() const { return sizeHint(); }

QRect SegmentedControl::segmentRect(int index) const
{
    // At least 1 avoids dividing by zero when there are no segments. Integer division leaves any
    // remainder empty on the right: a width of 240 with 3 segments gives 78 each, ending at 236.
    const int count = std::max<int>(1, int(m_segments.size()));
    const int segmentWidth = (width() - 2 * inset) / count;
    return {inset + index * segmentWidth, inset, segmentWidth, height() - 2 * inset};
}

int SegmentedControl::segmentAt(const QPoint &position) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(position))
            return i;
    // -1 when the point lies in the inset or in that leftover strip.
    return -1;
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything drawn after it: the track, the selection and the labels.
    if (!isEnabled())
        painter.setOpacity(0.4);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(track, trackColour);
    if (hasFocus()) {
        painter.setPen(QPen(Brand::muted(), 1.5));
        painter.drawPath(track);
    }
    painter.setFont(font());
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRectF segment = segmentRect(i);
        // With m_current at -1, no segment gets the white selection.
        if (i == m_current) {
            QPainterPath selected;
            selected.addRoundedRect(segment, 6, 6);
            painter.fillPath(selected, Qt::white);
            painter.setPen(QPen(Brand::line(), 1));
            painter.drawPath(selected);
        }
        painter.setPen(i == m_current ? Brand::ink() : Brand::muted());
        painter.drawText(segment, Qt::AlignCenter, m_segments[i]);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    // A press with any other button clears the pressed segment, so its release picks nothing.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    const int released = segmentAt(event->position().toPoint());
    // A pick needs press and release on the same segment; dragging off it cancels.
    if (released >= 0 && released == m_pressed)
        choose(released);
    m_pressed = -1;
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected (-1), Left and Right both clamp to segment 0 and pick it.
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    const int next = std::clamp(m_current + step, 0, int(m_segments.size()) - 1);
    // At either end next equals the current index, so the key, like any other key, goes to
    // QWidget, which ignores it and lets the parent see it.
    if (step != 0 && next != m_current)
        choose(next);
    else
        QWidget::keyPressEvent(event);
}

/*
 * Gives screen readers a view of each SegmentedControl as a grouping with one radio-button child
 * per segment. A factory, installed once, returns this interface for segmented controls and null
 * for anything else. The children come from ChoiceAccessibles, fed by callbacks that read the
 * control live, so labels, the checked segment and geometry follow the widget. Choosing a child
 * calls the control's choose, which only emits activated.
 */
#include "views/kit/SegmentedControlAccessible.h"

#include "views/kit/SegmentedControl.h"

namespace {
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *control = qobject_cast<SegmentedControl *>(object))
        return new SegmentedControlAccessible(control);
    return nullptr;
}
}

SegmentedControlAccessible::SegmentedControlAccessible(SegmentedControl *control)
    : QAccessibleWidget(control, QAccessible::Grouping),
      m_segments(control, {.role = QAccessible::RadioButton,
                           .count = [control] { return int(control->segments().size()); },
                           .name = [control](int index) { return control->segments().at(index); },
                           .chosen = [control] { return control->currentIndex(); },
                           .rect = [control](int index) { return control->segmentRect(index); },
                           .choose = [control](int index) { control->choose(index); }})
{
}

void SegmentedControlAccessible::install()
{
    // A function-local static runs the lambda once, so repeated calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *SegmentedControlAccessible::focusChild() const
{
    const auto *control = static_cast<SegmentedControl *>(widget());
    // Focus is reported on the selected segment only while the control has keyboard focus; with no
    // selection, index -1 is passed to child.
    return control->hasFocus() ? child(control->currentIndex()) : nullptr;
}

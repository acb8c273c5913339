#pragma once

#include "views/kit/ChoiceAccessibles.h"

#include <QAccessibleWidget>

class SegmentedControl;

// A segmented control as screen readers know such a choice: a group of radio buttons, one per
// segment, the chosen one checked, each chosen by its press action as a click would.
class SegmentedControlAccessible final : public QAccessibleWidget
{
public:
    explicit SegmentedControlAccessible(SegmentedControl *control);

    // Makes Qt give every segmented control this interface; once is enough.
    static void install();

    int childCount() const override { return m_segments.count(); }
    QAccessibleInterface *child(int index) const override { return m_segments.at(index); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_segments.indexOf(child); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_segments.at(QPoint(x, y)); }
    QAccessibleInterface *focusChild() const override;
    QStringList actionNames() const override { return {}; }

private:
    ChoiceAccessibles m_segments;
};

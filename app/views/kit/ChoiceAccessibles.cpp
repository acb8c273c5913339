/*
 * Exposes the choices inside one widget as accessible children without giving each its own widget.
 * ChoiceAccessibles holds the Choices callbacks and creates one ChoiceAccessible per index on
 * demand. Each is registered with QAccessible, and the list keeps only its id; the destructor
 * deletes them all. Each ChoiceAccessible answers name, place, role, state and the press action by
 * calling back into the Choices of the list that made it, so that list must outlive its
 * interfaces. notifyChoice sends state-change events for the old and new choice.
 */
#include "views/kit/ChoiceAccessibles.h"

#include <QAccessibleInterface>

namespace {
// Stands for one choice by index; object() is null because no QObject of its own exists.
class ChoiceAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ChoiceAccessible(QWidget *control, const ChoiceAccessibles::Choices &choices, int index)
        : m_control(control), m_choices(choices), m_index(index)
    {
    }

    // Valid only while the control still exists (the QPointer clears on deletion) and the index is
    // below the current count, which may shrink.
    bool isValid() const override { return m_control && m_index < m_choices.count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_control); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        // Only the Name text is provided; every other kind is empty.
        return kind == QAccessible::Name && isValid() ? m_choices.name(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect place = m_choices.rect(m_index);
        // Converts the control-relative rect to screen coordinates. For example, a choice at (10,
        // 4) sized 30×20 in a control whose origin is at screen (200, 300) reports (210, 304) with
        // the same size.
        return {m_control->mapToGlobal(place.topLeft()), place.size()};
    }
    QAccessible::Role role() const override { return m_choices.role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const bool chosen = m_choices.chosen() == m_index;
        // A radio button reports checkable and checked; any other role reports selectable and
        // selected.
        if (m_choices.role == QAccessible::RadioButton) {
            state.checkable = true;
            state.checked = chosen;
        } else {
            state.selectable = true;
            state.selected = chosen;
        }
        state.disabled = !m_control->isEnabled();
        state.invisible = !m_control->isVisible();
        // Only the chosen choice reports focus, and only while the control itself has focus.
        state.focused = chosen && m_control->hasFocus();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // A press on a disabled control does nothing, as a click would.
        if (action == pressAction() && isValid() && m_control->isEnabled())
            m_choices.choose(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWidget> m_control;
    const ChoiceAccessibles::Choices &m_choices; // held by the list that made this one
    int m_index;
};
}

ChoiceAccessibles::ChoiceAccessibles(QWidget *control, Choices choices) : m_control(control), m_choices(std::move(choices)) {}

ChoiceAccessibles::~ChoiceAccessibles()
{
    // Deleting the registered ids is needed because the interfaces refer to this object's
    // m_choices.
    for (QAccessible::Id id : std::as_const(m_made))
        QAccessible::deleteAccessibleInterface(id);
}

int ChoiceAccessibles::count() const
{
    // Once the control is gone the count drops to 0, so at() returns nothing.
    return m_control ? m_choices.count() : 0;
}

QAccessibleInterface *ChoiceAccessibles::at(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // Interfaces are made for every index up to the one asked, so a position in m_made equals the
    // choice index. For example, the first at(2) makes 0, 1 and 2.
    while (m_made.size() <= index) {
        auto *choice = new ChoiceAccessible(m_control, m_choices, int(m_made.size()));
        m_made.append(QAccessible::registerAccessibleInterface(choice));
    }
    return QAccessible::accessibleInterface(m_made.at(index));
}

int ChoiceAccessibles::indexOf(const QAccessibleInterface *choice) const
{
    // Only interfaces already made are searched; any other gets -1.
    for (int i = 0; i < m_made.size(); ++i) {
        if (QAccessible::accessibleInterface(m_made.at(i)) == choice)
            return i;
    }
    return -1;
}

QAccessibleInterface *ChoiceAccessibles::at(const QPoint &screenPosition) const
{
    for (int i = 0; i < count(); ++i) {
        // Hit testing asks each choice for its screen rect, making any interfaces not yet made.
        if (QAccessibleInterface *choice = at(i); choice->rect().contains(screenPosition))
            return choice;
    }
    return nullptr;
}

void ChoiceAccessibles::notifyChoice(QAccessibleInterface *parent, int previous, int current)
{
    if (!parent || !QAccessible::isActive())
        return;
    QAccessible::State changed;
    // The role is read from the first child, since every choice in one list shares Choices::role.
    changed.checked = parent->child(0) && parent->child(0)->role() == QAccessible::RadioButton;
    changed.selected = !changed.checked;
    for (int index : {previous, current}) {
        // An index for which the parent returns no child sends no event.
        if (QAccessibleInterface *choice = parent->child(index)) {
            QAccessibleStateChangeEvent event(choice, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

// The choices of a control that offers several, one chosen at a time (the segments of a
// segmented control, the entries of a picker), as children of the control's accessible
// interface: each with its name and place, chosen or not, and a press action that chooses it as
// a click would. Radio buttons are checked, list items selected.
class ChoiceAccessibles
{
public:
    struct Choices
    {
        QAccessible::Role role; // RadioButton or ListItem
        std::function<int()> count;
        std::function<QString(int)> name;
        std::function<int()> chosen; // -1: none
        std::function<QRect(int)> rect; // in the control's coordinates
        std::function<void(int)> choose;
    };

    ChoiceAccessibles(QWidget *control, Choices choices);
    ~ChoiceAccessibles();
    ChoiceAccessibles(const ChoiceAccessibles &) = delete;
    ChoiceAccessibles &operator=(const ChoiceAccessibles &) = delete;

    int count() const;
    // The interface of one choice, made on first use and kept; none outside the range.
    QAccessibleInterface *at(int index) const;
    int indexOf(const QAccessibleInterface *choice) const;
    QAccessibleInterface *at(const QPoint &screenPosition) const;

    // Tells screen readers that the chosen one went from `previous` to `current` (-1: none),
    // when `parent` is the interface whose choices these are.
    static void notifyChoice(QAccessibleInterface *parent, int previous, int current);

private:
    QPointer<QWidget> m_control;
    Choices m_choices;
    mutable QList<QAccessible::Id> m_made;
};

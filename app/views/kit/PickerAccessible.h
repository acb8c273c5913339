#pragma once

#include "views/kit/ChoiceAccessibles.h"

#include <QAccessibleWidget>

class QComboBox;

// A pop-up picker (a combo box that is not editable) with its entries as children, so that a
// screen reader can choose one by its press action, as a click in the open list would; the picker
// itself opens and closes its list. Qt's own interface leaves the entries in the hidden list,
// where choosing one only selects it.
class PickerAccessible final : public QAccessibleWidget
{
public:
    explicit PickerAccessible(QComboBox *picker);

    // Makes Qt give every picker of the program this interface; once is enough.
    static void install();

    QString text(QAccessible::Text kind) const override;
    int childCount() const override { return m_entries.count(); }
    QAccessibleInterface *child(int index) const override { return m_entries.at(index); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_entries.indexOf(child); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override;
    void doAction(const QString &action) override;

private:
    QComboBox *picker() const;

    ChoiceAccessibles m_entries;
};

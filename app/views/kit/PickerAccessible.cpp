/*
 * Gives non-editable combo boxes a screen-reader interface. A factory, installed once, hands Qt a
 * PickerAccessible for each such picker and leaves every other object to Qt's other interfaces.
 * The entries are exposed as list-item children through ChoiceAccessibles, fed by callbacks that
 * read the picker live. Choosing an entry closes the list, sets the index and emits activated, as
 * a click would. The picker's own actions open or close its list.
 */
#include "views/kit/PickerAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {
QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *picker = qobject_cast<QComboBox *>(object);
    // Returning null for editable combo boxes and for other objects lets Qt try its other
    // factories and its own interfaces.
    if (picker && !picker->isEditable())
        return new PickerAccessible(picker);
    return nullptr;
}
}

PickerAccessible::PickerAccessible(QComboBox *picker)
    : QAccessibleWidget(picker, QAccessible::ComboBox),
      m_entries(picker, {.role = QAccessible::ListItem,
                         .count = [picker] { return picker->count(); },
                         .name = [picker](int index) { return picker->itemText(index); },
                         .chosen = [picker] { return picker->currentIndex(); },
                         .rect = [picker](int) { return picker->rect(); },
                         .choose =
                             [picker](int index) {
                                 // The list closes before the index changes. activated is then
                                 // emitted, because setCurrentIndex alone does not emit it, and
                                 // handlers of a user's pick would not run.
                                 picker->hidePopup();
                                 picker->setCurrentIndex(index);
                                 Q_EMIT picker->activated(index);
                             }})
{
}

void PickerAccessible::install()
{
    // A function-local static runs the lambda once, so repeated calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QComboBox *PickerAccessible::picker() const
{
    return static_cast<QComboBox *>(widget());
}

QString PickerAccessible::text(QAccessible::Text kind) const
{
    // Named by its label, as other controls are; the entry shown is its value.
    if (kind == QAccessible::Value)
        return picker()->currentText();
    const QString text = QAccessibleWidget::text(kind);
    // With no label, the name falls back to the entry shown.
    return kind == QAccessible::Name && text.isEmpty() ? picker()->currentText() : text;
}

QStringList PickerAccessible::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void PickerAccessible::doAction(const QString &action)
{
    if (action != showMenuAction() && action != pressAction())
        return QAccessibleWidget::doAction(action);
    // Both actions toggle the list: a visible one is closed and a hidden one is opened.
    if (picker()->view()->isVisible())
        picker()->hidePopup();
    else
        picker()->showPopup();
}

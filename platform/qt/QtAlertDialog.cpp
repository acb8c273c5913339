/*
 * Shows alerts and the about box as modal QMessageBoxes over the active window; run() maps the
 * clicked button back to its position in the alert's list of titles.
 */
#include "QtAlertDialog.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace platform {

int QtAlertDialog::run(const Alert &alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);

    QList<QAbstractButton *> buttons;
    // With no titles, a single standard Ok button stands in, so the first button always exists for
    // the default and Escape; otherwise the first title gets AcceptRole and every later one
    // DestructiveRole.
    if (alert.buttons.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    } else {
        for (const QString &title : alert.buttons)
            buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole));
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.constFirst()));
    box.setEscapeButton(buttons.constFirst());
    box.exec();
    // indexOf turns the clicked button into its position in the list; Escape and the close button
    // count as the first button, index 0.
    return int(buttons.indexOf(box.clickedButton()));
}

void QtAlertDialog::about(const QString &name, const QString &version, const QString &summary)
{
    // Every part is HTML-escaped because the about text is rich text, so a name such as "A<B"
    // shows as written.
    QMessageBox::about(QApplication::activeWindow(), u"About "_s + name,
                       u"<b>%1</b> %2<p>%3</p>"_s.arg(name.toHtmlEscaped(), version.toHtmlEscaped(),
                                                     summary.toHtmlEscaped()));
}

}

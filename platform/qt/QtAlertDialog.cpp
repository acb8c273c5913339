#include "QtAlertDialog.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

int QtAlertDialog::run(const Alert &alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);

    QList<QAbstractButton *> buttons;
    if (alert.buttons.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    } else {
        for (const QString &title : alert.buttons)
            buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole));
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.constFirst()));
    box.setEscapeButton(buttons.constFirst());
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

}

/*
 * Asks through a modal QFileDialog where to save one file, starting in the user's music folder.
 */
#include "QtSaveDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace platform {

std::optional<QString> QtSaveDialog::chooseLocation(const QString &proposedName, const FileType &type)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // An unset or missing music folder falls back to the home folder.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A type named "Audio" with suffix "wav" shows as "Audio (*.wav)", and setDefaultSuffix adds
    // ".wav" to a name typed without one.
    dialog.setNameFilter(u"%1 (*.%2)"_s.arg(type.name, type.suffix));
    dialog.setDefaultSuffix(type.suffix);
    dialog.setDirectory(folder);
    dialog.selectFile(proposedName);
    // Cancelling, or accepting with no file chosen, gives no location.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}

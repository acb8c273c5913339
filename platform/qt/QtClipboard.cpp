/*
 * Writes and clears the desktop CLIPBOARD through QClipboard and confirms each write by reading
 * the text back.
 */
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

bool QtClipboard::writeText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // setText reports nothing; a clipboard that refused the data does not hand it back.
    return clipboard->text(QClipboard::Clipboard) == text;
}

bool QtClipboard::copyToPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text(QClipboard::Clipboard);
    // Without a primary selection, or with an empty clipboard, the selection is left as it was.
    if (!clipboard->supportsSelection() || text.isEmpty())
        return false;
    clipboard->setText(text, QClipboard::Selection);
    // Read back for the same reason as in writeText().
    return clipboard->text(QClipboard::Selection) == text;
}

}

#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

// The plain text of an edited document, and a way to change it to another text by replacing
// only the part that differs, so the user's cursor and selection stay where they were.
namespace DocumentText {
QString plainText(const QTextDocument &document);
// Answers whether the document changed. A `userCursor` before the change stays where it was,
// even where text is inserted right at it.
bool replaceDifference(QTextDocument &document, const QString &text, QTextCursor &userCursor);
}

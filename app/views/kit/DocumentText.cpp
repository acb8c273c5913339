/*
 * Reads a QTextDocument as plain text and changes it to a new text by replacing only the span that
 * differs. A user cursor lying wholly before that span is put back where it was.
 */
#include "views/kit/DocumentText.h"

#include "views/kit/TextDiff.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace DocumentText {
QString plainText(const QTextDocument &document)
{
    // The raw text keeps no-break spaces and line separators as they were typed.
    QString text = document.toRawText();
    // Blocks are separated by U+2029 in the raw text; converting them to '\n' lets the result
    // compare equal to ordinary strings.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

bool replaceDifference(QTextDocument &document, const QString &text, QTextCursor &userCursor)
{
    const QString current = plainText(document);
    if (current == text)
        return false;
    // For "hello world" to "hello brave world" the common prefix is 6 ("hello "). Only the stretch
    // between the prefix and the shared suffix is replaced.
    const qsizetype prefix = TextDiff::commonPrefixLength(current, text);
    const qsizetype suffix = TextDiff::commonSuffixLength(current, text, prefix);
    const int anchor = userCursor.anchor(), position = userCursor.position();
    QTextCursor cursor(&document);
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(current.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(text.sliced(prefix, text.size() - prefix - suffix));
    // A cursor entirely within the prefix is restored, because an insertion exactly at its
    // position would otherwise push it forward. Cursors further on move as QTextDocument moves
    // them.
    if (std::max(anchor, position) <= prefix) {
        userCursor.setPosition(anchor);
        userCursor.setPosition(position, QTextCursor::KeepAnchor);
    }
    return true;
}
}

#pragma once

#include "TranscriptEvent.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Folds transcript events into the one text shown live and finally delivered.
class TranscriptAccumulator
{
public:
    void apply(const TranscriptEvent &event);
    const QString &text() const { return m_text; }

    // Empty after removing leading and trailing white space and line breaks (Unicode space
    // separators, tab, U+000A..U+000D, U+0085).
    static bool isBlank(QStringView text);
    // The non-empty entries, joined by exactly one U+0020.
    static QString join(const QStringList &pieces);

private:
    QStringList m_completed;
    QStringList m_chunks;
    QString m_interim;
    QString m_text;
};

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
    // Whether a final text `done` repeats the `committed` utterances rather than following them,
    // given the `pending` words not yet committed: whether it reads better as the whole text than
    // as the remainder.
    static bool doneRepeats(QStringView committed, QStringView pending, QStringView done);

private:
    void applyDone(const QString &done);
    void applyPartial(const TranscriptEvent &event);
    void commitPending();
    void appendChunk(const QString &chunk);
    void setInterim(const QString &interim);
    void keepTextUpTo(qsizetype length);
    void assembleText();

    // Committed utterances and the final segments of the utterance in progress are kept as
    // their joined text: both only ever grow by appending (until the segments are committed),
    // and only their joined form is ever read. None of their entries is empty.
    QString m_completed;
    QString m_chunks;
    QString m_interim;
    QString m_text;
    // Leading characters of m_text that already equal the text assembled from the pieces, so a
    // late event in a long session rewrites only the tail instead of the whole transcript.
    qsizetype m_textKept = 0;
};

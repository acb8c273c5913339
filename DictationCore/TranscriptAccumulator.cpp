#include "TranscriptAccumulator.h"

#include "TranscriptWords.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString transcriptDone = u"transcript.done"_s;
const QString transcriptPartial = u"transcript.partial"_s;

void appendJoined(QString &joined, QStringView piece)
{
    if (piece.isEmpty())
        return;
    if (!joined.isEmpty())
        joined.append(u' ');
    joined.append(piece);
}

qsizetype joinedLength(qsizetype first, qsizetype second)
{
    return first + second + (first > 0 && second > 0 ? 1 : 0);
}
}

bool TranscriptAccumulator::isBlank(QStringView text)
{
    // QChar::isSpace is exactly the set above: category Z, U+0009..U+000D and U+0085.
    return text.trimmed().isEmpty();
}

QString TranscriptAccumulator::join(const QStringList &pieces)
{
    QString joined;
    for (const QString &piece : pieces)
        appendJoined(joined, piece);
    return joined;
}

void TranscriptAccumulator::apply(const TranscriptEvent &event)
{
    if (event.type == transcriptDone) {
        if (event.text && !isBlank(*event.text))
            applyDone(*event.text);
    } else if (event.type == transcriptPartial) {
        applyPartial(event);
    }
}

// The service's final event carries either the whole final text, or only what no speech-final
// event has carried, or nothing: its descriptions disagree, and reading a remainder as the whole
// text would lose every committed utterance. So the final text is read both ways: as the whole
// (the committed and pending words) and as the remainder (the pending words alone). Each reading
// is compared with the final text's words, normalised so that case, punctuation, spacing and the
// way a number is written do not count; words the service heard after the last partial count as
// edits. The reading that needs fewer edits wins. A tie keeps both, since a doubled phrase can be
// deleted and a lost one cannot be recovered.
bool TranscriptAccumulator::doneRepeats(QStringView committed, QStringView pending, QStringView done)
{
    const QStringList whole = TranscriptWords::normalised(join({committed.toString(), pending.toString()}));
    const QStringList remainder = TranscriptWords::normalised(pending);
    const QStringList doneWords = TranscriptWords::normalised(done);
    // The remainder reading never takes more edits than this; the whole reading is measured only
    // up to it, and the remainder reading only up to what the whole one took.
    const qsizetype remainderAtMost = std::max(remainder.size(), doneWords.size());
    const qsizetype asWhole = TranscriptWords::distance(whole, doneWords, remainderAtMost - 1);
    return asWhole < remainderAtMost && TranscriptWords::distance(remainder, doneWords, asWhole) > asWhole;
}

void TranscriptAccumulator::applyDone(const QString &done)
{
    QString pending = m_chunks;
    appendJoined(pending, m_interim);
    if (m_completed.isEmpty() || doneRepeats(m_completed, pending, done)) {
        m_text = done;
    } else {
        m_text = m_completed;
        appendJoined(m_text, done);
    }
    m_textKept = 0;
}

void TranscriptAccumulator::applyPartial(const TranscriptEvent &event)
{
    if (!event.text)
        return;
    const QString &text = *event.text;
    const bool speechFinal = event.speechFinal.value_or(false);
    if (isBlank(text)) {
        if (speechFinal)
            commitPending(); // the text stays as it was
        return;
    }
    if (speechFinal) {
        // The speech-final text stands for the whole utterance; its segments are dropped.
        keepTextUpTo(m_completed.size());
        appendJoined(m_completed, text);
        m_chunks.clear();
        m_interim.clear();
    } else if (event.isFinal.value_or(false)) {
        appendChunk(text);
        setInterim(QString());
    } else {
        setInterim(text);
    }
    assembleText();
}

void TranscriptAccumulator::commitPending()
{
    keepTextUpTo(m_completed.size());
    QString pending = m_chunks;
    appendJoined(pending, m_interim);
    appendJoined(m_completed, pending);
    m_chunks.clear();
    m_interim.clear();
}

void TranscriptAccumulator::appendChunk(const QString &chunk)
{
    keepTextUpTo(joinedLength(m_completed.size(), m_chunks.size()));
    appendJoined(m_chunks, chunk);
}

void TranscriptAccumulator::setInterim(const QString &interim)
{
    keepTextUpTo(joinedLength(m_completed.size(), m_chunks.size()));
    m_interim = interim;
}

void TranscriptAccumulator::keepTextUpTo(qsizetype length)
{
    m_textKept = std::min(m_textKept, length);
}

void TranscriptAccumulator::assembleText()
{
    // Everything before m_textKept is already in place; append the rest of
    // join(completed, chunks, interim) from there on.
    m_text.truncate(m_textKept);
    qsizetype at = 0;
    bool first = true;
    auto put = [&](QStringView part) {
        const qsizetype end = at + part.size();
        if (end > m_text.size())
            m_text.append(part.sliced(m_text.size() - at));
        at = end;
    };
    for (QStringView piece : {QStringView(m_completed), QStringView(m_chunks), QStringView(m_interim)}) {
        if (piece.isEmpty())
            continue;
        if (!first)
            put(u" ");
        put(piece);
        first = false;
    }
    m_textKept = m_text.size();
}

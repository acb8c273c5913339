#include "TranscriptAccumulator.h"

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
        if (!event.text || isBlank(*event.text))
            return;
        m_text = *event.text;
        m_textKept = 0;
    } else if (event.type == transcriptPartial) {
        applyPartial(event);
    }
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

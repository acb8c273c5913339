// Completing a session: the text goes to the clipboard first, and is pasted into the target
// application when the user allows it. TranscriptDelivery does the work; this says what the user
// reads of it.
#include "DictationModel.h"

using namespace Qt::StringLiterals;

namespace {
const QString copiedStatus = u"Copied. Paste anywhere with Ctrl+V."_s;
}

void DictationModel::complete(const QString &text)
{
    saveCapture();
    cleanup();
    // The remaining minutes are current.
    route().sessionEnded();

    // Finishing until the delivery has ended, so the shortcut is ignored while a paste is pending.
    setPhase(Phase::finishing);
    if (TranscriptAccumulator::isBlank(text)) {
        setPhase(Phase::idle);
        setIndicator(DictationIndicator::empty);
        setStatus(u"No new speech detected. Your previous text and clipboard are unchanged."_s);
        return;
    }
    setTranscript(text);
    if (!m_delivery.copy(text)) {
        setPhase(Phase::failed);
        setIndicator(DictationIndicator::failed);
        setStatus(u"Your text is ready, but the clipboard is unavailable. Select and copy the text here."_s);
        return;
    }
    if (autoPaste() && m_target && !m_target->isTerminated()) {
        setIndicator(DictationIndicator::delivering);
        paste(m_target);
        return;
    }
    finishCopied(copiedStatus);
}

void DictationModel::finishCopied(const QString &status)
{
    setPhase(Phase::idle);
    setIndicator(DictationIndicator::copied);
    setStatus(status);
}

void DictationModel::paste(const std::shared_ptr<platform::RunningApplication> &target)
{
    if (!m_delivery.mayPaste())
        return finishCopied(u"Copied. Auto-paste needs keyboard control permission."_s);

    // A cancel or a new session abandons the paste through the generation.
    const QUuid id = m_generation;
    m_delivery.paste(target, [this, id] { return m_generation == id; }, [this, target](bool pasted) {
        if (!pasted)
            return finishCopied(copiedStatus);
        setStatus(u"Sent to "_s + target->localizedName().value_or(u"your app"_s) + u" and copied to your clipboard."_s);
        setPhase(Phase::idle);
        setIndicator(DictationIndicator::delivered);
    });
}

void DictationModel::copy()
{
    if (m_transcript.isEmpty())
        return;
    if (m_delivery.copy(m_transcript)) {
        setIndicator(DictationIndicator::copied);
        setStatus(copiedStatus);
    } else {
        setStatus(u"Couldn’t copy the text. Select it here and press Ctrl+C."_s);
    }
}

// Completing a session: the text goes to the clipboard first, and is pasted into the target
// application when the user allows it.
#include "DictationModel.h"

#include "PasteReadiness.h"
#include "subscription/SubscriptionAccount.h"

#include <QMetaObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString copiedStatus = u"Copied. Paste anywhere with ⌘V."_s;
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
    if (!putOnClipboard(text)) {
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

bool DictationModel::putOnClipboard(const QString &text)
{
    if (TranscriptAccumulator::isBlank(text))
        return false;
    m_platform.clipboard.clear();
    return m_platform.clipboard.writeText(text);
}

void DictationModel::finishCopied(const QString &status)
{
    setPhase(Phase::idle);
    setIndicator(DictationIndicator::copied);
    setStatus(status);
}

bool DictationModel::isFrontmost(const platform::RunningApplication &application) const
{
    std::shared_ptr<platform::RunningApplication> frontmost = m_platform.workspace.frontmostApplication();
    return frontmost && frontmost->processId() == application.processId();
}

void DictationModel::paste(const std::shared_ptr<platform::RunningApplication> &target)
{
    if (!m_platform.accessibility.isTrusted())
        return finishCopied(u"Copied. Auto-paste needs Accessibility permission."_s);

    const QUuid id = m_generation;
    // A task of its own, never cancelled: a cancel abandons it through the generation.
    QMetaObject::invokeMethod(
        this,
        [this, id, target] {
            QPointer<DictationModel> model(this);
            PasteReadiness::wait(
                [model, id, target] { return model && model->m_generation == id && !target->isTerminated(); },
                [model, target] { return model && model->isFrontmost(*target); },
                [target] { return target->activate(); }, PasteReadiness::clockSleep(m_platform.clock, this),
                TaskHandle(),
                [model, id, target](Result<bool> ready) {
                    if (!ready || !model || model->m_generation != id)
                        return;
                    model->finishPaste(*target, ready.value());
                });
        },
        Qt::QueuedConnection);
}

void DictationModel::finishPaste(platform::RunningApplication &target, bool ready)
{
    // The text is on the clipboard already; every way the paste cannot happen ends as copied.
    if (!ready || !isFrontmost(target) || !m_platform.pasteKeys.postPaste())
        return finishCopied(copiedStatus);
    setStatus(u"Sent to "_s + target.localizedName().value_or(u"your app"_s) + u" and copied to your clipboard."_s);
    setPhase(Phase::idle);
    setIndicator(DictationIndicator::delivered);
}

void DictationModel::copy()
{
    if (m_transcript.isEmpty())
        return;
    if (putOnClipboard(m_transcript)) {
        setIndicator(DictationIndicator::copied);
        setStatus(copiedStatus);
    } else {
        setStatus(u"Couldn’t copy the text. Select it here and press ⌘C."_s);
    }
}

/*
 * Delivers a transcript in two steps. copy clears the clipboard and then writes the text. paste
 * queues a task that waits through PasteReadiness until the target application is frontmost,
 * activating it as needed, and then posts the paste keys. The clipboard already holds the text by
 * then, so a paste that never happens still leaves the text copied.
 */
#include "session/TranscriptDelivery.h"

#include "PasteReadiness.h"
#include "TaskHandle.h"
#include "TranscriptAccumulator.h"

#include <QMetaObject>
#include <QPointer>

TranscriptDelivery::TranscriptDelivery(const Services &services) : m_services(services) {}

bool TranscriptDelivery::copy(const QString &text)
{
    // Blank text leaves the clipboard untouched and answers false.
    if (TranscriptAccumulator::isBlank(text))
        return false;
    // Clearing comes first, so a refused write leaves the old contents gone rather than in place.
    m_services.clipboard.clear();
    return m_services.clipboard.writeText(text);
}

bool TranscriptDelivery::mayPaste() const
{
    return m_services.accessibility.isTrusted();
}

bool TranscriptDelivery::isFrontmost(const platform::RunningApplication &application) const
{
    std::shared_ptr<platform::RunningApplication> frontmost = m_services.workspace.frontmostApplication();
    // When no application is frontmost, the target does not count as frontmost.
    return frontmost && frontmost->isSameApplication(application);
}

void TranscriptDelivery::paste(std::shared_ptr<platform::RunningApplication> target, std::function<bool()> stillWanted,
                               std::function<void(bool pasted)> done)
{
    // A task of its own, never cancelled: a caller abandons it through `stillWanted`.
    QMetaObject::invokeMethod(
        this,
        [this, target, stillWanted, done] {
            // The wait can outlive the delivery, so each callback checks `self` before it touches
            // a member.
            QPointer<TranscriptDelivery> self(this);
            // The arguments, in order: whether to go on waiting, whether the target is ready, how
            // to activate it, a sleep on the delivery's clock, and a task handle that is never
            // cancelled.
            PasteReadiness::wait(
                [self, stillWanted, target] { return self && stillWanted() && !target->isTerminated(); },
                [self, target] { return self && self->isFrontmost(*target); },
                [target] { return target->activate(); }, PasteReadiness::clockSleep(m_services.clock, this),
                TaskHandle(),
                [self, stillWanted, target, done](Result<bool> ready) {
                    // A failed wait, a vanished delivery or an abandoned request ends silently,
                    // and `done` is never called.
                    if (!ready || !self || !stillWanted())
                        return;
                    // The text is on the clipboard already; every way the paste cannot happen ends as copied.
                    done(ready.value() && self->isFrontmost(*target) && self->m_services.pasteKeys.postPaste());
                });
        },
        Qt::QueuedConnection);
}

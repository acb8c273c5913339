/*
 * Drives one streaming session through a SenderRun object. start() registers a cancel hook and
 * waits on the readiness latch. pump() then repeatedly takes from the ChunkStream, sends one chunk
 * and resumes only from that send's completion, and finally calls finish. Nothing owns the run
 * except the callbacks it hands out, so it lives while a readiness wait, a send, a finish or a
 * stream wake-up still holds it. Every path ends in end(), which unhooks cancellation and posts
 * the completion once to the context's event loop.
 */
#include "AudioStreamSender.h"

#include <QMetaObject>
#include <QPointer>

namespace {
using namespace AudioStreamSender;

// Must be created through make_shared, because start() and every callback take shared_from_this().
class SenderRun : public std::enable_shared_from_this<SenderRun>
{
public:
    SenderRun(std::shared_ptr<ChunkStream> stream, Send send, Finish finish, TaskHandle task, QObject *context,
              Completion completion)
        : m_stream(std::move(stream)), m_send(std::move(send)), m_finish(std::move(finish)), m_task(std::move(task)),
          m_context(context), m_completion(std::move(completion))
    {
    }

    void start(StreamReadiness &readiness)
    {
        // Cancellation ends the run at whatever it waits for; the hook only looks at the run,
        // which the pending wait keeps alive.
        m_cancelHook = m_task.onCancel([weak = weak_from_this()] {
            // The hook holds only a weak pointer, so a registered hook alone never keeps an ended
            // run alive.
            if (auto self = weak.lock()) {
                // Clearing the stream's handler drops a pending wake-up, which holds a strong
                // reference and would otherwise call pump() after the run has ended.
                self->m_stream->whenReady(nullptr, nullptr);
                self->end(Error::cancellation());
            }
        });
        readiness.wait(m_task, [self = shared_from_this()](Result<void> ready) {
            if (!ready)
                self->end(ready);
            else
                self->pump();
        });
    }

private:
    // Reads and sends chunks until one is in flight or the stream has nothing yet. A send that
    // completes inside its own call continues this loop instead of nesting another.
    void pump()
    {
        // A send that completes synchronously re-enters here and only flags another round. The
        // outer loop then takes the next chunk, so a long series of synchronous sends iterates
        // instead of growing the stack.
        if (m_pumping) {
            m_pumpAgain = true;
            return;
        }
        m_pumping = true;
        do {
            m_pumpAgain = false;
            step();
        } while (m_pumpAgain && !m_ended);
        m_pumping = false;
    }

    void step()
    {
        if (m_ended)
            return;
        // Checked before every take, so a cancel seen here ends the run even if the hook has not
        // fired yet.
        if (m_task.isCancelled())
            return end(Error::cancellation());
        ChunkStream::Next next = m_stream->take();
        switch (next.state) {
        case ChunkStream::Next::State::chunk:
            // Returns without looping: the next chunk is taken only from this completion, which
            // keeps exactly one send in flight.
            m_send(next.chunk, [self = shared_from_this()](Result<void> sent) {
                if (!sent)
                    self->end(sent);
                else
                    self->pump();
            });
            return;
        case ChunkStream::Next::State::pending:
            waitForStream();
            return;
        case ChunkStream::Next::State::failed:
            return end(*next.error);
        case ChunkStream::Next::State::finished:
            m_finish([self = shared_from_this()](Result<void> finished) { self->end(finished); });
            return;
        }
    }

    void waitForStream()
    {
        // With the context gone, no wake-up is registered, so the run stops here and its
        // completion is never posted.
        if (m_context)
            m_stream->whenReady(m_context, [self = shared_from_this()] { self->pump(); });
    }

    void end(Result<void> outcome)
    {
        // end() can be reached both from the cancel hook and from a pending callback; only the
        // first outcome counts.
        if (m_ended)
            return;
        m_ended = true;
        m_task.removeHook(m_cancelHook);
        if (!m_context)
            return;
        // Queued, so the completion never runs inside send, finish, cancel or run() itself. Moving
        // it out leaves nothing that could run a second time.
        QMetaObject::invokeMethod(
            m_context, [completion = std::move(m_completion), outcome] { completion(outcome); },
            Qt::QueuedConnection);
    }

    std::shared_ptr<ChunkStream> m_stream;
    Send m_send;
    Finish m_finish;
    TaskHandle m_task;
    QPointer<QObject> m_context;
    Completion m_completion;
    TaskHandle::HookId m_cancelHook = 0;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    bool m_ended = false;
};
}

void AudioStreamSender::run(std::shared_ptr<ChunkStream> stream, std::shared_ptr<StreamReadiness> readiness,
                            Send send, Finish finish, const TaskHandle &task, QObject *context,
                            Completion completion)
{
    // The local pointer is dropped on return; after start() the run survives only through the
    // capture held by the readiness wait.
    auto sender = std::make_shared<SenderRun>(std::move(stream), std::move(send), std::move(finish), task, context,
                                              std::move(completion));
    sender->start(*readiness);
}

/*
 * A mutex-guarded queue of chunks shared by a producer thread and a consumer thread. offer() and
 * end() append or close under the lock and wake the consumer, take() drains in order, and
 * whenReady() arms a one-shot handler. Wake-ups are queued calls posted through an anchor object
 * owned by the consumer thread, so the handler runs there.
 */
#include "ChunkStream.h"

#include <QMetaObject>

namespace {
// The anchor may be released on the audio thread; only its own thread may delete it.
void deleteLaterOnOwnThread(QObject *object)
{
    // Deletion happens when the anchor's own thread next runs its event loop.
    object->deleteLater();
}
}

// Created in the constructor, so the anchor belongs to the thread that called create().
ChunkStream::ChunkStream()
    : m_consumerThreadAnchor(new QObject, &deleteLaterOnOwnThread)
{
}

ChunkStream::~ChunkStream() = default;

std::shared_ptr<ChunkStream> ChunkStream::create()
{
    return std::shared_ptr<ChunkStream>(new ChunkStream);
}

ChunkStream::Offer ChunkStream::offer(const QByteArray &chunk)
{
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return Offer::ended;
    // Keeps the oldest chunks: with 2000 already waiting, the 2001st offer returns dropped and the
    // queue stays at 2000.
    if (qsizetype(m_chunks.size()) >= capacity)
        return Offer::dropped;
    m_chunks.push_back(chunk);
    wakeConsumerLocked();
    return Offer::buffered;
}

void ChunkStream::finish()
{
    end(std::nullopt);
}

void ChunkStream::finish(const Error &error)
{
    end(error);
}

void ChunkStream::end(std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    // Only the first end counts; a later finish(error) does not replace an earlier normal finish.
    if (m_ended)
        return;
    m_ended = true;
    m_error = std::move(error);
    wakeConsumerLocked();
}

ChunkStream::Next ChunkStream::take()
{
    std::lock_guard lock(m_mutex);
    Next next;
    // Buffered chunks go out before the end state, so a failure is reported only once the queue is
    // empty.
    if (!m_chunks.empty()) {
        next.state = Next::State::chunk;
        next.chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
    } else if (m_ended) {
        next.state = m_error ? Next::State::failed : Next::State::finished;
        next.error = m_error;
    }
    return next;
}

void ChunkStream::whenReady(QObject *context, std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
    m_handlerContext = context;
    // Already ready: post at once instead of waiting for the next offer or end.
    if (!m_chunks.empty() || m_ended)
        wakeConsumerLocked();
}

void ChunkStream::wakeConsumerLocked()
{
    // With no armed handler, an offer only buffers; the consumer sees the chunk on its next take.
    if (!m_handler)
        return;
    // Posted through the anchor, which lives on the consumer thread; the context is checked
    // there, where it can no longer be destroyed concurrently.
    QMetaObject::invokeMethod(
        m_consumerThreadAnchor.get(),
        [handler = std::move(m_handler), context = m_handlerContext] {
            if (context)
                handler();
        },
        Qt::QueuedConnection);
    // The handler is one-shot, so the consumer must call whenReady again after each wake-up.
    m_handler = nullptr;
    m_handlerContext.clear();
}

qsizetype ChunkStream::waitingCount() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_chunks.size());
}

bool ChunkStream::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

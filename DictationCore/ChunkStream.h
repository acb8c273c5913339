#pragma once

#include "Error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The bounded stream of PCM chunks between the capture's audio thread (producer) and the
// sender on the thread that created the stream (consumer). It keeps the oldest chunks: a chunk
// offered while `capacity` chunks wait is dropped. It ends once, normally or with an error;
// ending an ended stream changes nothing. Chunks buffered before the end are still delivered.
class ChunkStream
{
public:
    static constexpr qsizetype capacity = 2000;

    enum class Offer { buffered, dropped, ended };

    struct Next
    {
        enum class State { chunk, pending, finished, failed };
        State state = State::pending;
        QByteArray chunk;           // for State::chunk
        std::optional<Error> error; // for State::failed
    };

    // Creates a stream whose consumer is the calling thread.
    static std::shared_ptr<ChunkStream> create();
    ~ChunkStream();

    ChunkStream(const ChunkStream &) = delete;
    ChunkStream &operator=(const ChunkStream &) = delete;

    // Producer side; any thread, never blocks for longer than the stream's own lock.
    Offer offer(const QByteArray &chunk);
    void finish();
    void finish(const Error &error);

    // Consumer side; the creating thread only.
    Next take();
    // Runs `handler` once on the consumer thread, as soon as take() would not answer pending
    // (at once, queued, if that is already so). A later call replaces an earlier handler.
    // The handler is dropped when `context` is destroyed first.
    void whenReady(QObject *context, std::function<void()> handler);

    qsizetype waitingCount() const;
    bool hasEnded() const;

private:
    ChunkStream();
    void end(std::optional<Error> error);
    void wakeConsumerLocked();

    mutable std::mutex m_mutex;
    std::deque<QByteArray> m_chunks;
    bool m_ended = false;
    std::optional<Error> m_error;
    std::function<void()> m_handler;
    QPointer<QObject> m_handlerContext;
    std::unique_ptr<QObject, void (*)(QObject *)> m_consumerThreadAnchor;
};

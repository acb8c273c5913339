#pragma once

#include "ChunkStream.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>

// Consumes a chunk stream on the calling thread as the sender does: takes every chunk as soon
// as the event loop reports it, until the stream ends.
class ChunkCollector
{
public:
    explicit ChunkCollector(std::shared_ptr<ChunkStream> stream);

    const QByteArray &bytes() const { return m_bytes; }
    qsizetype chunkCount() const { return m_chunks; }
    bool hasEnded() const { return m_end.has_value(); }
    // How the stream ended (finished or failed); only once hasEnded().
    const ChunkStream::Next &end() const { return *m_end; }

private:
    void collect();

    std::shared_ptr<ChunkStream> m_stream;
    QObject m_context;
    QByteArray m_bytes;
    qsizetype m_chunks = 0;
    std::optional<ChunkStream::Next> m_end;
};

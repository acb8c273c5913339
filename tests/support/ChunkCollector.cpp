/*
 * Drains the stream each time it reports readiness. Chunks are appended and counted, a pending
 * state re-arms the readiness callback, and finished or failed is stored as the end, after which
 * nothing re-arms.
 */
#include "ChunkCollector.h"

ChunkCollector::ChunkCollector(std::shared_ptr<ChunkStream> stream)
    : m_stream(std::move(stream))
{
    m_stream->whenReady(&m_context, [this] { collect(); });
}

void ChunkCollector::collect()
{
    for (;;) {
        auto next = m_stream->take();
        switch (next.state) {
        case ChunkStream::Next::State::chunk:
            m_bytes += next.chunk;
            ++m_chunks;
            continue;
        case ChunkStream::Next::State::pending:
            m_stream->whenReady(&m_context, [this] { collect(); });
            return;
        case ChunkStream::Next::State::finished:
        case ChunkStream::Next::State::failed:
            // Keeping the final Next without registering again stops collection; hasEnded() turns
            // true here.
            m_end = std::move(next);
            return;
        }
    }
}

#include "StreamingRun.h"

#include "AudioStreamSender.h"

using namespace Qt::StringLiterals;

StreamingRun::StreamingRun(Clock &clock) : m_clock(clock) {}

StreamingRun::~StreamingRun()
{
    // Everything ends together. What the cancellations post to the run is dropped with it.
    m_readiness->cancel();
    cancelDeadline();
    m_sender.cancel();
    m_receiver.cancel();
    if (m_socket)
        m_socket->close(1000);
}

void StreamingRun::open(std::unique_ptr<Socket> socket, const QNetworkRequest &request)
{
    m_socket = std::move(socket);
    m_socket->open(request);
}

void StreamingRun::armDeadline(Clock::Duration delay, std::function<void()> expired)
{
    cancelDeadline();
    m_deadline = m_clock.after(delay, this, std::move(expired));
}

void StreamingRun::cancelDeadline()
{
    if (m_deadline) {
        m_deadline->cancel();
        m_deadline.reset();
    }
}

void StreamingRun::startSender(std::shared_ptr<ChunkStream> stream, std::function<bool()> endOfAudioWanted,
                               std::function<void(const Error &)> failed)
{
    // The sender calls `send` and `finish` only until its task is cancelled, which the run's end
    // does first; its completion comes through the run as context.
    AudioStreamSender::run(
        std::move(stream), m_readiness,
        [this](const QByteArray &chunk, AudioStreamSender::Completion done) {
            m_socket->sendBinary(chunk, std::move(done));
        },
        [this, endOfAudioWanted = std::move(endOfAudioWanted)](AudioStreamSender::Completion done) {
            if (!endOfAudioWanted())
                return done({});
            m_socket->sendText(u"{\"type\":\"audio.done\"}"_s, std::move(done));
        },
        m_sender, this,
        [failed = std::move(failed)](Result<void> outcome) {
            if (!outcome)
                failed(outcome.error());
        });
}

void StreamingRun::openReadiness()
{
    m_readiness->open();
}

void StreamingRun::startReceiver(MessageHandler handler)
{
    m_onMessage = std::move(handler);
    receiveNext();
}

void StreamingRun::receiveNext()
{
    m_socket->receive([this, receiver = m_receiver](Result<Socket::Message> message) {
        // A transport racing with the close may still answer once the run has ended.
        if (receiver.isCancelled())
            return;
        // The next message is awaited before this one is handled, so the handler may end the run:
        // that wait goes with the run's socket.
        if (message)
            receiveNext();
        const MessageHandler handler = m_onMessage;
        handler(message);
    });
}

std::optional<int> StreamingRun::handshakeStatus() const
{
    return m_socket ? m_socket->handshakeStatus() : std::nullopt;
}

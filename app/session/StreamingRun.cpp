#include "session/StreamingRun.h"

#include "AudioStreamSender.h"
#include "session/AudioCapture.h"

using namespace Qt::StringLiterals;

namespace {
// A capture on its way to the sound server: started on a worker thread, taken over by the run on
// the GUI thread, or dropped (and so stopped) when the run has ended meanwhile.
struct StartingCapture
{
    std::unique_ptr<AudioCapture> capture;
    std::optional<Result<std::shared_ptr<ChunkStream>>> stream;
};
}

StreamingRun::StreamingRun(const Services &services, Handlers handlers)
    : m_services(services), m_handlers(std::move(handlers))
{
}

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

void StreamingRun::open(const QNetworkRequest &request)
{
    m_socket = m_services.webSockets.createConnection();
    m_socket->open(request);

    // A sound server that takes its time (or never answers) keeps the session connecting; the
    // window goes on responding, and a cancel ends the run at once.
    auto starting = std::make_shared<StartingCapture>();
    starting->capture = std::make_unique<AudioCapture>(m_services.audioInputs.createInput());
    m_services.blockingCalls.run([starting] { starting->stream = starting->capture->start(); }, this,
                                 [this, starting] { captureStarted(std::move(starting->capture), *starting->stream); });
}

void StreamingRun::captureStarted(std::unique_ptr<AudioCapture> capture,
                                  const Result<std::shared_ptr<ChunkStream>> &stream)
{
    // The capture's own words reach the user as they are.
    if (!stream)
        return fail(OndrelError{stream.error().description()}, std::nullopt);
    const auto recording = m_handlers.recording;
    recording(std::move(capture));
    armDeadline(std::chrono::seconds(15), u"xAI isn’t responding. Check your connection, API key and credits."_s);
    startSender(stream.value());
    receiveNext();
}

void StreamingRun::finish()
{
    m_finishing = true;
    armDeadline(std::chrono::seconds(25), u"The response is taking too long. You can retry this recording."_s);
}

void StreamingRun::armDeadline(Clock::Duration delay, const QString &message)
{
    cancelDeadline();
    m_deadline = m_services.clock.after(delay, this, [this, message] { fail(OndrelError{message}, std::nullopt); });
}

void StreamingRun::cancelDeadline()
{
    if (m_deadline) {
        m_deadline->cancel();
        m_deadline.reset();
    }
}

void StreamingRun::startSender(std::shared_ptr<ChunkStream> stream)
{
    // The sender calls `send` and `finish` only until its task is cancelled, which the run's end
    // does first; its completion comes through the run as context.
    AudioStreamSender::run(
        std::move(stream), m_readiness,
        [this](const QByteArray &chunk, AudioStreamSender::Completion done) {
            m_socket->sendBinary(chunk, std::move(done));
        },
        [this](AudioStreamSender::Completion done) {
            // Only the user's stop ends the audio with the end-of-audio message.
            if (!m_finishing)
                return done({});
            m_socket->sendText(u"{\"type\":\"audio.done\"}"_s, std::move(done));
        },
        m_sender, this,
        [this](Result<void> outcome) {
            if (!outcome)
                fail(outcome.error(), std::nullopt);
        });
}

void StreamingRun::receiveNext()
{
    m_socket->receive([this, receiver = m_receiver](Result<Socket::Message> message) {
        // A transport racing with the close may still answer once the run has ended.
        if (receiver.isCancelled())
            return;
        // The next message is awaited before this one is handled, so handling it may end the run:
        // that wait goes with the run's socket.
        if (message)
            receiveNext();
        receive(message);
    });
}

void StreamingRun::receive(const Result<Socket::Message> &message)
{
    if (!message)
        return fail(message.error(), m_socket->handshakeStatus());
    Result<TranscriptEvent> decoded = TranscriptEvent::decode(message.value().data);
    if (!decoded)
        return fail(decoded.error(), m_socket->handshakeStatus());
    const TranscriptEvent &event = decoded.value();

    if (event.type == u"error") {
        fail(OndrelError{event.message.value_or(u"xAI reported an error."_s)}, m_socket->handshakeStatus());
    } else if (event.type == u"transcript.created") {
        // Only the 15-second wait for the service ends here; after a stop the 25-second one runs on.
        if (!m_finishing)
            cancelDeadline();
        m_readiness->open();
    } else if (event.type == u"quota.exhausted") {
        const auto quotaExhausted = m_handlers.quotaExhausted;
        quotaExhausted();
    } else if (event.type == u"transcript.partial" || event.type == u"transcript.done") {
        receiveTranscriptEvent(event);
    }
}

void StreamingRun::receiveTranscriptEvent(const TranscriptEvent &event)
{
    m_accumulator.apply(event);
    // Copies: the last handler may end the run, and its accumulator with it.
    const QString text = m_accumulator.text();
    if (!TranscriptAccumulator::isBlank(text)) {
        const auto transcript = m_handlers.transcript;
        transcript(text);
    }
    if (event.type == u"transcript.done") {
        const auto done = m_handlers.done;
        done(text);
    }
}

void StreamingRun::fail(const Error &error, std::optional<int> status)
{
    // Copies: the handler ends the run, and `error` may belong to it.
    const auto failed = m_handlers.failed;
    const Error reason = error;
    failed(reason, status);
}

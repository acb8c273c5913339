// The streaming run of a dictation session: the request, the capture, the deadlines, the audio
// sender and the server's events, in the order a session goes through them.
//
// Threads: everything here runs on the GUI thread, except the capture's start: connecting to the
// sound server runs on a worker thread (platform.blockingCalls), and the session takes the started
// capture over on the GUI thread. The other thread is the capture's audio thread, which converts
// each microphone buffer and offers the chunk to the session's ChunkStream under the stream's lock.
// The stream wakes the sender on the GUI thread with a queued call; the sender (AudioStreamSender,
// once the readiness latch has opened) takes the chunk and hands it to the StreamingRun's socket,
// and takes the next one when the socket has accepted it. Server messages, send completions and
// deadlines all arrive on the GUI thread through the StreamingRun, which the session's end destroys
// together with every callback still on its way.
#include "DictationModel.h"

#include "AudioCapture.h"
#include "STTRequest.h"
#include "StreamingRun.h"
#include "subscription/SubscriptionAccount.h"
#include "config/RequestAuthorization.h"

#include <QNetworkRequest>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

void DictationModel::openSession(const QUuid &id)
{
    m_run = std::make_unique<StreamingRun>(m_platform.clock);
    // The session and a later retry of its recording keep the language and terms of its start.
    m_sessionLanguage = language();
    m_sessionVocabulary = vocabulary();

    Result<QNetworkRequest> request = route().streamingRequest(m_sessionLanguage, m_sessionVocabulary);
    if (!request)
        return fail(request.error().description());
    m_run->open(m_platform.webSockets.createConnection(), request.value());

    // The capture starts before the service has accepted the stream: the first words wait in
    // the chunk stream until the latch opens.
    beginCapture(id);
}

namespace {
// A capture on its way to the sound server: started on a worker thread, taken over by the session
// on the GUI thread, or dropped (and so stopped) when the session has ended meanwhile.
struct StartingCapture
{
    std::unique_ptr<AudioCapture> capture;
    std::optional<Result<std::shared_ptr<ChunkStream>>> stream;
};
}

void DictationModel::beginCapture(const QUuid &id)
{
    // A sound server that takes its time (or never answers) keeps the session connecting; the
    // window goes on responding, and a cancel ends the session at once.
    auto starting = std::make_shared<StartingCapture>();
    starting->capture = std::make_unique<AudioCapture>(m_platform.audioInputs.createInput());
    m_platform.blockingCalls.run([starting] { starting->stream = starting->capture->start(); }, m_run.get(),
                                 [this, id, starting] {
                                     captureStarted(id, std::move(starting->capture), *starting->stream);
                                 });
}

void DictationModel::captureStarted(const QUuid &id, std::unique_ptr<AudioCapture> capture,
                                    const Result<std::shared_ptr<ChunkStream>> &stream)
{
    if (m_generation != id)
        return; // the capture goes with this call
    if (!stream)
        return fail(stream.error().description());
    m_capture = std::move(capture);
    // From here on the earlier kept recording is gone.
    m_pcm.clear();
    setHasBackup(false);
    m_accumulator = TranscriptAccumulator();
    setElapsed(0);
    setPhase(Phase::recording);
    setStatus(u"Listening. Speak your mind."_s);
    setIndicator(DictationIndicator::recording);
    startMeterUpdates(id);

    armTimeout(15, id, u"xAI isn’t responding. Check your connection, API key and credits."_s);
    startSender(stream.value(), id);
    startReceiver(id);
}

void DictationModel::armTimeout(int seconds, const QUuid &id, const QString &message)
{
    m_run->armDeadline(std::chrono::seconds(seconds), [this, id, message] {
        if (m_generation == id)
            fail(message);
    });
}

void DictationModel::startSender(std::shared_ptr<ChunkStream> stream, const QUuid &id)
{
    m_run->startSender(
        std::move(stream),
        // Only the stop of this very recording ends the audio with the end-of-audio message.
        [this, id] { return m_generation == id && m_phase == Phase::finishing; },
        [this, id](const Error &error) {
            if (m_generation == id)
                fail(route().failureText(error, std::nullopt));
        });
}

void DictationModel::startReceiver(const QUuid &id)
{
    m_run->startReceiver([this, id](const Result<Socket::Message> &message) {
        if (m_generation == id)
            receiveServerMessage(message);
    });
}

void DictationModel::receiveServerMessage(const Result<Socket::Message> &message)
{
    if (!message)
        return receiverFailed(message.error());
    Result<TranscriptEvent> decoded = TranscriptEvent::decode(message.value().data);
    if (!decoded)
        return receiverFailed(decoded.error());
    const TranscriptEvent &event = decoded.value();

    if (event.type == u"error") {
        receiverFailed(OndrelError{event.message.value_or(u"xAI reported an error."_s)});
    } else if (event.type == u"transcript.created") {
        // Only the 15-second wait for the service ends here; after a stop the 25-second one runs on.
        if (m_phase == Phase::recording)
            m_run->cancelDeadline();
        m_run->openReadiness();
    } else if (event.type == u"quota.exhausted") {
        stop();
        setStatus(u"Minute limit reached. Finishing your last words…"_s);
    } else if (event.type == u"transcript.partial" || event.type == u"transcript.done") {
        receiveTranscriptEvent(event);
    }
}

void DictationModel::receiverFailed(const Error &error)
{
    fail(route().failureText(error, m_run->handshakeStatus()));
}

void DictationModel::receiveTranscriptEvent(const TranscriptEvent &event)
{
    m_accumulator.apply(event);
    if (!TranscriptAccumulator::isBlank(m_accumulator.text()))
        setTranscript(m_accumulator.text());
    if (event.type == u"transcript.done")
        complete(m_accumulator.text());
}

// The network half of a dictation session: the socket, the audio sender, the server's events
// and the deadlines.
#include "DictationModel.h"

#include "AudioCapture.h"
#include "AudioStreamSender.h"
#include "STTRequest.h"
#include "subscription/SubscriptionAccount.h"
#include "config/RequestAuthorization.h"

#include <QNetworkRequest>
#include <QPointer>

#include <array>

using namespace Qt::StringLiterals;

namespace {
struct Refusal
{
    int code;
    QStringView ownKey;
    QStringView subscription;
};

constexpr QStringView deniedOwnKey = u"xAI denied access. Check your API key and its permissions.";
constexpr QStringView deniedSubscription = u"Sign in again and check your subscription status.";

constexpr std::array<Refusal, 7> refusals{{
    {401, deniedOwnKey, deniedSubscription},
    {402, u"Not enough xAI credits. Add credits in the xAI Console.",
     u"No subscription minutes available. Refresh your status or use your own API key."},
    {403, deniedOwnKey, deniedSubscription},
    {409, u"A recording is already active on your account. Stop it first.",
     u"A recording is already active on your account. Stop it first."},
    {413, u"This recording exceeds your remaining minutes. Save it or retry with your own API key.",
     u"This recording exceeds your remaining minutes. Save it or retry with your own API key."},
    {429, u"xAI rate limit reached. Wait a moment and try again.",
     u"xAI rate limit reached. Wait a moment and try again."},
    {503, u"xAI is currently unavailable.", u"The subscription service is busy. Try later or use your own API key."},
}};
}

void DictationModel::openSession(const QUuid &id)
{
    m_readiness = StreamReadiness::create();
    // The session and a later retry of its recording keep the language and terms of its start.
    m_sessionLanguage = m_language;
    m_sessionVocabulary = m_vocabulary;

    Result<QNetworkRequest> request = streamingRequest();
    if (!request)
        return fail(request.error().description());

    m_socket = m_platform.webSockets.createConnection();
    m_socket->open(request.value());

    Result<std::shared_ptr<ChunkStream>> stream = beginCapture(id);
    if (!stream)
        return fail(stream.error().description());

    armTimeout(15, id, u"xAI isn’t responding. Check your connection, API key and credits."_s);
    startSender(stream.value(), id);
    startReceiver(id);
}

Result<QNetworkRequest> DictationModel::streamingRequest() const
{
    if (m_useSubscription)
        return m_subscription->speechRequest(m_sessionLanguage, m_sessionVocabulary, true);
    QNetworkRequest request(STTRequest::streamingURL(m_sessionLanguage, m_sessionVocabulary, m_configuration.apiHost));
    request.setTransferTimeout(60'000);
    request.setSslConfiguration(m_configuration.tls);
    Result<QString> key = m_credentials.requireKey();
    if (!key)
        return key.error();
    setBearerToken(request, key.value());
    return request;
}

Result<std::shared_ptr<ChunkStream>> DictationModel::beginCapture(const QUuid &id)
{
    auto capture = std::make_unique<AudioCapture>(m_platform.audioInputs.createInput());
    Result<std::shared_ptr<ChunkStream>> stream = capture->start();
    if (!stream)
        return stream.error();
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
    return stream;
}

void DictationModel::startSender(std::shared_ptr<ChunkStream> stream, const QUuid &id)
{
    TaskHandle task;
    m_sender = task;
    // The tasks look at the model and the socket weakly: cleanup() owns their end.
    QPointer<DictationModel> model(this);
    std::weak_ptr<Socket> socket = m_socket;
    AudioStreamSender::run(
        std::move(stream), m_readiness,
        [socket](const QByteArray &chunk, AudioStreamSender::Completion done) {
            if (auto open = socket.lock())
                open->sendBinary(chunk, std::move(done));
        },
        [model, id, socket](AudioStreamSender::Completion done) {
            // Only the stop of this very recording ends the audio with the end-of-audio message.
            if (!model || model->m_generation != id || model->m_phase != Phase::finishing)
                return done({});
            if (auto open = socket.lock())
                open->sendText(u"{\"type\":\"audio.done\"}"_s, std::move(done));
        },
        task, this,
        [model, id, task](Result<void> outcome) {
            if (!outcome && model && model->m_generation == id && !task.isCancelled())
                model->fail(model->networkMessage(outcome.error(), std::nullopt));
        });
}

void DictationModel::startReceiver(const QUuid &id)
{
    TaskHandle task;
    m_receiver = task;
    receiveNext(m_socket, m_readiness, id, task);
}

void DictationModel::receiveNext(std::weak_ptr<Socket> socket, std::shared_ptr<StreamReadiness> readiness, QUuid id,
                                 TaskHandle task)
{
    std::shared_ptr<Socket> open = socket.lock();
    if (!open || task.isCancelled())
        return;
    open->receive([model = QPointer<DictationModel>(this), socket, readiness, id, task](Result<Socket::Message> message) {
        if (!model || model->m_generation != id)
            return;
        model->handleServerMessage(message, socket, readiness, id, task);
    });
}

void DictationModel::handleServerMessage(const Result<Socket::Message> &message, const std::weak_ptr<Socket> &socket,
                                         const std::shared_ptr<StreamReadiness> &readiness, const QUuid &id,
                                         const TaskHandle &task)
{
    if (!message)
        return receiverFailed(message.error(), socket, task);
    Result<TranscriptEvent> decoded = TranscriptEvent::decode(message.value().data);
    if (!decoded)
        return receiverFailed(decoded.error(), socket, task);
    const TranscriptEvent &event = decoded.value();

    if (event.type == u"error") {
        return receiverFailed(OndrelError{event.message.value_or(u"xAI reported an error."_s)}, socket, task);
    } else if (event.type == u"transcript.created") {
        if (m_phase == Phase::recording && m_deadline) {
            m_deadline->cancel();
            m_deadline.reset();
        }
        readiness->open();
    } else if (event.type == u"quota.exhausted") {
        stop();
        setStatus(u"Minute limit reached. Finishing your last words…"_s);
    } else if (event.type == u"transcript.partial") {
        receiveTranscriptEvent(event);
    } else if (event.type == u"transcript.done") {
        receiveTranscriptEvent(event);
        return;
    }
    receiveNext(socket, readiness, id, task);
}

void DictationModel::receiverFailed(const Error &error, const std::weak_ptr<Socket> &socket, const TaskHandle &task)
{
    if (task.isCancelled())
        return;
    std::optional<int> status;
    if (auto open = socket.lock())
        status = open->handshakeStatus();
    fail(networkMessage(error, status));
}

void DictationModel::receiveTranscriptEvent(const TranscriptEvent &event)
{
    m_accumulator.apply(event);
    if (!TranscriptAccumulator::isBlank(m_accumulator.text()))
        setTranscript(m_accumulator.text());
    if (event.type == u"transcript.done")
        complete(m_accumulator.text());
}

void DictationModel::armTimeout(int seconds, const QUuid &id, const QString &message)
{
    if (m_deadline)
        m_deadline->cancel();
    m_deadline = m_platform.clock.after(std::chrono::seconds(seconds), this, [this, id, message] {
        if (m_generation == id)
            fail(message);
    });
}

QString DictationModel::networkMessage(const Error &error, std::optional<int> code) const
{
    if (error.isOndrel())
        return error.description();
    if (code) {
        for (const Refusal &refusal : refusals) {
            if (refusal.code == *code)
                return (m_useSubscription ? refusal.subscription : refusal.ownKey).toString();
        }
    }
    return u"Connection failed: "_s + error.descriptionAsSentence() + u" Check your connection, API key and xAI credits."_s;
}

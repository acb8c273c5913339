/*
 * Runs a scripted speech service on its own thread. A TLS server upgrades GET requests on the
 * stream path to WebSocket conversations, checks POST uploads on the upload path, and passes every
 * other request to an optional callback. Options, script and records live in Shared behind a
 * mutex. The test thread writes the script and reads the records, while the Worker, its server and
 * each Conversation run on the peer thread and copy the options and script for each request. A
 * Conversation answers client audio and text as its Behaviour dictates. The release and resume
 * calls are queued to the peer thread to free what a script held back.
 */
#include "SpeechServicePeer.h"

#include "MultipartForm.h"
#include "PeerCertificate.h"
#include "TlsPeerServer.h"
#include "WebSocketPeerSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>

#include <chrono>
#include <mutex>

using namespace Qt::StringLiterals;

struct SpeechServicePeer::Shared
{
    mutable std::mutex mutex;
    Options options;
    Script script;
    QList<StreamRecord> streams;
    QList<UploadRecord> uploads;

    template<typename Change>
    void changeStream(qsizetype index, Change change)
    {
        const std::lock_guard lock(mutex);
        change(streams[index]);
    }
};

namespace {

QByteArray eventJson(const QJsonObject &event)
{
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

qint64 steadyNanoseconds()
{
    // Uses the steady clock, so the stamps can be compared with other steady_clock readings in the
    // same process.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

// One accepted streaming connection playing its script.
class SpeechServicePeer::Conversation : public QObject
{
public:
    Conversation(WebSocketPeerSession *socket, SpeechServicePeer::Script script,
                       std::shared_ptr<SpeechServicePeer::Shared> shared, qsizetype index)
        : QObject(socket), m_socket(socket), m_script(std::move(script)), m_shared(std::move(shared)), m_index(index)
    {
        connect(socket, &WebSocketPeerSession::binaryReceived, this, &Conversation::onAudio);
        connect(socket, &WebSocketPeerSession::textReceived, this, &Conversation::onText);
        connect(socket, &WebSocketPeerSession::closeReceived, this, [this](int code) {
            m_shared->changeStream(m_index, [code](auto &record) { record.closeCode = code; });
        });
        if (m_script.behaviour == SpeechServicePeer::Behaviour::slowReading) {
            // Reading is split into twenty 50 ms slices of the rate, with at least 1 byte each.
            // For example, 8000 bytes/s gives 400 bytes per slice. A rate of 0 or less pauses
            // reading until resumeReading.
            if (m_script.slowReadBytesPerSecond > 0)
                socket->readSlowly(qMax<qint64>(1, m_script.slowReadBytesPerSecond / 20), 50);
            else
                socket->pauseReading();
        }
        // Unless the script holds it back, transcript.created goes out as soon as the conversation
        // exists.
        if (m_script.behaviour != SpeechServicePeer::Behaviour::neverCreated && !m_script.holdCreated)
            sendCreated();
    }

    void sendCreated()
    {
        // This guard sends created only once, even when releaseCreated arrives after it was
        // already sent.
        if (m_createdSent)
            return;
        m_createdSent = true;
        sendEvent(eventJson({{u"type"_s, u"transcript.created"_s}}));
    }

    void resumeReading() { m_socket->readUnlimited(); }

    void releaseDone()
    {
        // std::exchange ensures done is sent only when onText held it. A second call, or a call
        // before audio.done, does nothing.
        if (std::exchange(m_doneHeld, false))
            sendDone();
    }

private:
    using Behaviour = SpeechServicePeer::Behaviour;

    void sendEvent(const QByteArray &json)
    {
        // Peer events are recorded with fromClient false before they are sent. binaryEvents
        // decides whether they go out as binary or text frames.
        record({false, m_script.binaryEvents, json});
        if (m_script.binaryEvents)
            m_socket->sendBinary(json);
        else
            m_socket->sendText(json);
    }

    void record(const SpeechServicePeer::Message &message)
    {
        m_shared->changeStream(m_index, [&message](auto &record) {
            record.messages.append(message);
            if (message.fromClient && message.binary)
                record.audioBytes += message.data.size();
        });
    }

    void onAudio(const QByteArray &data)
    {
        record({true, true, data});
        ++m_audioMessages;
        if (m_script.behaviour == Behaviour::neverCreated)
            return;
        // Misbehaviours trigger only on the first audio message. Later audio gets ordinary
        // partials.
        if (m_audioMessages == 1 && misbehaveAtFirstAudio())
            return;
        sendPartial();
    }

    // The mid-stream misbehaviours; true when the stream ends here.
    bool misbehaveAtFirstAudio()
    {
        switch (m_script.behaviour) {
        case Behaviour::errorWithMessage:
            sendEvent(eventJson({{u"type"_s, u"error"_s}, {u"message"_s, m_script.errorMessage}}));
            return true;
        case Behaviour::errorWithoutMessage:
            sendEvent(eventJson({{u"type"_s, u"error"_s}}));
            return true;
        case Behaviour::invalidJson:
            // Sends a JSON text that is cut off in the middle of the object.
            sendEvent("{\"type\": \"transcript.partial\", \"text\": ");
            return true;
        case Behaviour::missingType:
            sendEvent(eventJson({{u"text"_s, u"no type here"_s}}));
            return true;
        case Behaviour::dropMidStream:
            m_socket->drop();
            return true;
        case Behaviour::quotaExhausted:
            sendEvent(eventJson({{u"type"_s, u"quota.exhausted"_s}}));
            // The quota event does not end the stream, so the first partial still follows it.
            return false;
        default:
            return false;
        }
    }

    QStringList spokenWords() const
    {
        // When spokenText is empty, the words of finalText stand in for the audio.
        const QString &spoken = m_script.spokenText.isEmpty() ? m_script.finalText : m_script.spokenText;
        return spoken.split(u' ', Qt::SkipEmptyParts);
    }

    // The live transcript of the utterance in progress grows one word per audio message.
    void sendPartial()
    {
        const QStringList words = spokenWords();
        // Example: with words "a b c d e" and wordsPerUtterance 2, audio 1 sends "a", audio 2
        // sends "a b" as final, audio 3 sends "c", and audio 4 sends "c d" as final. With
        // wordsPerUtterance 0, each message sends the whole prefix heard so far and never marks it
        // final.
        const qsizetype heard = qMin<qsizetype>(m_audioMessages, words.size());
        if (m_script.wordsPerUtterance > 0 && heard == m_wordsCommitted)
            return; // everything heard is committed
        const bool ends = m_script.wordsPerUtterance > 0 && heard - m_wordsCommitted == m_script.wordsPerUtterance;
        sendTranscript(words.mid(m_wordsCommitted, heard - m_wordsCommitted).join(u' '), ends);
    }

    void sendTranscript(const QString &text, bool speechFinal)
    {
        if (speechFinal) // before sending: sending may read the next audio message
            m_wordsCommitted += text.split(u' ', Qt::SkipEmptyParts).size();
        sendEvent(eventJson({{u"type"_s, u"transcript.partial"_s}, {u"text"_s, text},
                             {u"is_final"_s, speechFinal}, {u"speech_final"_s, speechFinal}}));
    }

    void onText(const QByteArray &text)
    {
        record({true, false, text});
        const QJsonObject message = QJsonDocument::fromJson(text).object();
        // Texts other than audio.done are recorded but ignored. Unparseable text counts as a
        // non-done message.
        if (message.value(u"type"_s).toString() != u"audio.done"_s)
            return;
        // These behaviours never send transcript.done.
        if (m_script.behaviour == Behaviour::neverDone || m_script.behaviour == Behaviour::neverCreated)
            return;
        if (m_script.holdDone)
            m_doneHeld = true;
        else
            sendDone();
    }

    void sendDone()
    {
        // The rest of the audio is transcribed now: every word not committed yet.
        const QString rest = spokenWords().mid(m_wordsCommitted).join(u' ');
        QString text = m_script.finalText;
        // Example: with spoken "a b c" and two words committed, the rest is "c". remainder sends
        // "c" in done. empty first sends "c" as a speech-final partial and then sends done with
        // "". Other DoneText values send finalText.
        if (m_script.doneText == SpeechServicePeer::DoneText::remainder) {
            text = rest;
        } else if (m_script.doneText == SpeechServicePeer::DoneText::empty) {
            if (!rest.isEmpty())
                sendTranscript(rest, true);
            text.clear();
        }
        const QByteArray done = eventJson({{u"type"_s, u"transcript.done"_s}, {u"text"_s, text}});
        // Stamped before it leaves, so that a reader who has it also finds the stamp.
        const qint64 sentAt = steadyNanoseconds();
        m_shared->changeStream(m_index, [sentAt](auto &record) { record.doneSentNanoseconds = sentAt; });
        sendEvent(done);
    }

    WebSocketPeerSession *m_socket;
    SpeechServicePeer::Script m_script;
    std::shared_ptr<SpeechServicePeer::Shared> m_shared;
    qsizetype m_index;
    qsizetype m_audioMessages = 0;
    // Advanced only by speech-final transcripts, so partials that are not final never move it.
    qsizetype m_wordsCommitted = 0; // spoken words carried by speech-final events
    bool m_createdSent = false;
    bool m_doneHeld = false;
};

class SpeechServicePeer::Worker : public QObject
{
public:
    explicit Worker(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)), m_server(PeerCertificate::shared().serverConfiguration(), this)
    {
        // The handler runs on the peer thread for each request head that the server reads.
        m_server.setHandler([this](QSslSocket *socket, const HttpRequest &request) { handle(socket, request); });
        if (!m_server.listen())
            qFatal("the speech peer cannot listen on 127.0.0.1");
    }

    quint16 port() const { return m_server.port(); }
    int openConnections() const { return m_server.openConnections(); }

    void releaseCreated()
    {
        // A null pointer here means the conversation was deleted together with its socket, so it
        // is skipped.
        for (const QPointer<Conversation> &conversation : std::as_const(m_conversations)) {
            if (conversation)
                conversation->sendCreated();
        }
    }

    void resumeReading()
    {
        for (const QPointer<Conversation> &conversation : std::as_const(m_conversations)) {
            if (conversation)
                conversation->resumeReading();
        }
    }

    void releaseDone()
    {
        for (const QPointer<Conversation> &conversation : std::as_const(m_conversations)) {
            if (conversation)
                conversation->releaseDone();
        }
    }

    void releaseHandshake()
    {
        // The list is taken and emptied first, so each held handshake is answered at most once.
        // Sockets that have closed in the meantime are skipped.
        for (const auto &[socket, answer] : std::exchange(m_heldHandshakes, {})) {
            if (socket)
                answer();
        }
    }

private:
    std::pair<Options, Script> settings() const
    {
        const std::lock_guard lock(m_shared->mutex);
        return {m_shared->options, m_shared->script};
    }

    void handle(QSslSocket *socket, const HttpRequest &request)
    {
        // The copy is taken under the lock. A conversation keeps its own copy of the script, so
        // setScript affects only streams opened after it.
        const auto [options, script] = settings();
        // A missing Upgrade header reads as empty and fails this test. The value is compared
        // without regard to case.
        const bool upgrade = request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        if (request.method == "GET" && upgrade && request.path() == options.streamPath)
            openStream(socket, request, options, script);
        else if (request.method == "POST" && request.path() == options.uploadPath) {
            const HttpResponse response = upload(request, options, script);
            // A silent upload is still recorded, but no reply is ever written.
            if (!script.uploadSilent)
                TlsPeerServer::answer(socket, response);
        }
        else if (options.otherRequests)
            TlsPeerServer::answer(socket, options.otherRequests(request));
        else
            TlsPeerServer::answer(socket, {404, "application/json", R"({"error":"not found"})"});
    }

    void openStream(QSslSocket *socket, const HttpRequest &request, const Options &options, const Script &script)
    {
        StreamRecord record;
        record.target = request.target;
        record.authorization = request.header("Authorization");
        // An authorization mismatch always gives 401, which takes precedence over a scripted
        // refusal.
        int refusal = 0;
        if (record.authorization != options.authorization)
            refusal = 401;
        else if (script.behaviour == Behaviour::refuse)
            refusal = script.refusalStatus;
        record.refusedWith = refusal;

        qsizetype index = 0;
        {
            const std::lock_guard lock(m_shared->mutex);
            index = m_shared->streams.size();
            m_shared->streams.append(record);
        }
        // ended is set when the socket disconnects, whether the stream was refused or not.
        connect(socket, &QAbstractSocket::disconnected, this, [shared = m_shared, index] {
            shared->changeStream(index, [](auto &record) { record.ended = true; });
        });
        // The lambda copies the request and the script, so a held handshake is answered with the
        // settings in force when it arrived.
        auto answer = [this, socket, request, script, refusal, index] {
            answerStream(socket, request, script, refusal, index);
        };
        if (script.holdHandshake)
            m_heldHandshakes.append({QPointer<QSslSocket>(socket), answer});
        else
            answer();
    }

    void answerStream(QSslSocket *socket, const HttpRequest &request, const Script &script, int refusal, qsizetype index)
    {
        if (refusal != 0) {
            // The refusal is written straight to the socket. The connection stays open unless the
            // script asks for it to be closed.
            const HttpResponse response{refusal, "application/json", R"({"error":"refused by the local peer"})"};
            socket->write(response.serialize());
            socket->flush();
            if (script.closeAfterRefusal)
                socket->disconnectFromHost();
            return;
        }
        // The stream is recorded, but the upgrade is never answered.
        if (script.behaviour == Behaviour::silentHandshake)
            return;

        // The session is a child of the socket, so it goes away with the socket.
        auto *session = new WebSocketPeerSession(socket, socket);
        session->accept(request.header("Sec-WebSocket-Key"));
        m_conversations.append(new Conversation(session, script, m_shared, index));
    }

    HttpResponse upload(const HttpRequest &request, const Options &options, const Script &script)
    {
        UploadRecord record;
        record.target = request.target;
        record.authorization = request.header("Authorization");
        record.contentType = request.header("Content-Type");
        if (options.uploadFormat == UploadFormat::raw)
            readRawUpload(request, record);
        else
            readMultipartUpload(request, record);

        // Precedence: a bad authorization gives 401, then any problem gives 400, and only
        // otherwise does the scripted reply go out.
        HttpResponse response{script.uploadStatus, script.uploadContentType, script.uploadBody};
        if (record.authorization != options.authorization)
            response = {401, "application/json", R"({"error":"unauthorized"})"};
        else if (!record.problems.isEmpty())
            response = {400, "application/json", R"({"error":"malformed upload"})"};
        record.answeredWith = response.status;
        const std::lock_guard lock(m_shared->mutex);
        m_shared->uploads.append(record);
        return response;
    }

    static void readRawUpload(const HttpRequest &request, UploadRecord &record)
    {
        if (record.contentType != "application/octet-stream")
            record.problems.append(u"content type is not application/octet-stream"_s);
        record.audio = request.body;
    }

    // Checks the form against what the service expects, field by field and in order.
    static void readMultipartUpload(const HttpRequest &request, UploadRecord &record)
    {
        record.headerBoundary = MultipartForm::boundaryOf(record.contentType);
        // This is the first line minus its leading "--", so "--abc\r\n…" gives "abc". It is
        // recorded for comparison with the header's boundary.
        record.bodyBoundary = request.body.left(request.body.indexOf("\r\n")).mid(2);
        if (record.headerBoundary.isEmpty())
            record.problems.append(u"content type without a multipart boundary"_s);
        // An empty header boundary also makes parse fail with "no boundary", so such an upload
        // records two problems.
        const MultipartForm form = MultipartForm::parse(request.body, record.headerBoundary);
        if (!form.ok()) {
            record.problems.append(form.problem);
            return;
        }
        if (form.parts.isEmpty() || form.parts.last().name != "file") {
            record.problems.append(u"the file part is not last"_s);
            return;
        }
        for (qsizetype i = 0; i + 1 < form.parts.size(); ++i) {
            const MultipartForm::Part &part = form.parts[i];
            if (part.hasFileName || !part.contentType.isEmpty())
                record.problems.append(u"field %1 has a file name or content type"_s.arg(QString::fromUtf8(part.name)));
            record.fields.append({part.name, part.body});
        }
        const MultipartForm::Part &file = form.parts.last();
        record.fileName = file.fileName;
        record.audio = file.body;
        if (file.fileName != "dictation.pcm" || file.contentType != "application/octet-stream")
            record.problems.append(u"the file part has the wrong name or content type"_s);

        QList<QByteArray> names;
        for (const auto &field : std::as_const(record.fields))
            names.append(field.first);
        const QList<QByteArray> fixed{"model", "audio_format", "sample_rate"};
        // With fewer than three fields the slice is shorter than fixed and is reported as wrong.
        if (names.mid(0, 3) != fixed)
            record.problems.append(u"the fields do not begin with model, audio_format, sample_rate"_s);
        else if (record.fields[0].second != "grok-voice-transcribe-2.0" || record.fields[1].second != "pcm"
                 || record.fields[2].second != "16000")
            record.problems.append(u"model, audio_format or sample_rate has the wrong value"_s);
        qsizetype next = 3;
        // value() yields an empty name past the end. The index into fields is reached only after
        // "format" was found at next + 1, so that entry exists.
        if (names.value(next) == "language") {
            if (names.value(next + 1) != "format" || record.fields[next + 1].second != "true")
                record.problems.append(u"language is not followed by format=true"_s);
            next += 2;
        }
        // Any number of keyterm fields, zero included, may follow. Anything else is reported by
        // name.
        for (; next < names.size(); ++next) {
            if (names[next] != "keyterm")
                record.problems.append(u"unexpected field %1"_s.arg(QString::fromUtf8(names[next])));
        }
    }

    std::shared_ptr<Shared> m_shared;
    TlsPeerServer m_server;
    QList<QPointer<Conversation>> m_conversations;
    QList<QPair<QPointer<QSslSocket>, std::function<void()>>> m_heldHandshakes;
};

QByteArray SpeechServicePeer::StreamRecord::audio() const
{
    QByteArray joined;
    for (const Message &message : messages) {
        if (message.fromClient && message.binary)
            joined += message.data;
    }
    return joined;
}

QList<QByteArray> SpeechServicePeer::StreamRecord::clientTexts() const
{
    QList<QByteArray> texts;
    for (const Message &message : messages) {
        if (message.fromClient && !message.binary)
            texts.append(message.data);
    }
    return texts;
}

QList<QByteArray> SpeechServicePeer::StreamRecord::eventTypes() const
{
    QList<QByteArray> types;
    for (const Message &message : messages) {
        if (!message.fromClient)
            types.append(QJsonDocument::fromJson(message.data).object().value(u"type"_s).toString().toUtf8());
    }
    return types;
}

SpeechServicePeer::SpeechServicePeer() : SpeechServicePeer(Options())
{
}

SpeechServicePeer::SpeechServicePeer(Options options) : m_shared(std::make_shared<Shared>())
{
    m_shared->options = std::move(options);
    PeerCertificate::shared(); // load or make it before the peer's thread needs it
    // Lambdas invoked on m_context run on the peer thread, because the context object lives there.
    m_context = new QObject();
    m_context->moveToThread(&m_thread);
    m_thread.setObjectName(u"SpeechServicePeer"_s);
    m_thread.start();
    // The call blocks, so the constructor returns only after the server is listening and port()
    // can be read.
    QMetaObject::invokeMethod(m_context, [this] { m_worker = new Worker(m_shared); }, Qt::BlockingQueuedConnection);
}

SpeechServicePeer::~SpeechServicePeer()
{
    // The worker and the context are deleted on their own thread before the thread is asked to
    // quit.
    QMetaObject::invokeMethod(m_context, [this] {
        delete m_worker;
        delete m_context;
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

quint16 SpeechServicePeer::port() const
{
    quint16 port = 0;
    QMetaObject::invokeMethod(m_context, [this, &port] { port = m_worker->port(); }, Qt::BlockingQueuedConnection);
    return port;
}

QString SpeechServicePeer::apiHost() const
{
    return u"127.0.0.1:%1"_s.arg(port());
}

QByteArray SpeechServicePeer::authorization() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->options.authorization;
}

QSslConfiguration SpeechServicePeer::clientTls()
{
    return PeerCertificate::shared().clientConfiguration();
}

void SpeechServicePeer::setScript(const Script &script)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->script = script;
}

QList<SpeechServicePeer::StreamRecord> SpeechServicePeer::streams() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->streams;
}

QList<SpeechServicePeer::UploadRecord> SpeechServicePeer::uploads() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->uploads;
}

int SpeechServicePeer::openConnections() const
{
    return m_worker->openConnections();
}

qint64 SpeechServicePeer::latestAudioBytes() const
{
    const std::lock_guard lock(m_shared->mutex);
    // This is the most recently opened stream, or 0 before any stream has opened.
    return m_shared->streams.isEmpty() ? 0 : m_shared->streams.constLast().audioBytes;
}

void SpeechServicePeer::releaseHandshake()
{
    // The call is queued, so it returns before the held handshakes are answered.
    QMetaObject::invokeMethod(m_context, [this] { m_worker->releaseHandshake(); }, Qt::QueuedConnection);
}

void SpeechServicePeer::releaseDone()
{
    QMetaObject::invokeMethod(m_context, [this] { m_worker->releaseDone(); }, Qt::QueuedConnection);
}

void SpeechServicePeer::releaseCreated()
{
    QMetaObject::invokeMethod(m_context, [this] { m_worker->releaseCreated(); }, Qt::QueuedConnection);
}

void SpeechServicePeer::resumeReading()
{
    QMetaObject::invokeMethod(m_context, [this] { m_worker->resumeReading(); }, Qt::QueuedConnection);
}

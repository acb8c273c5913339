#pragma once

#include "HttpMessage.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

// A local stand-in for the speech service: the streaming web socket and the one-shot upload over
// TLS on 127.0.0.1, on a thread of its own. It records everything it receives and plays the
// misbehaviours a client must survive. All members may be called from any thread.
class SpeechServicePeer
{
public:
    enum class Behaviour {
        normal,              // created, a partial per audio message, done after audio.done
        refuse,              // answers the handshake with `refusalStatus`
        silentHandshake,     // never answers the handshake
        neverCreated,        // accepts, then sends nothing at all
        neverDone,           // as normal, but ignores audio.done
        errorWithMessage,    // an "error" event with `errorMessage` at the first audio
        errorWithoutMessage, // an "error" event without "message" at the first audio
        invalidJson,         // a frame that is no JSON at the first audio
        missingType,         // a JSON object without "type" at the first audio
        quotaExhausted,      // "quota.exhausted" at the first audio, then as normal
        dropMidStream,       // ends the TCP connection at the first audio, without a close frame
        slowReading,         // reads `slowReadBytesPerSecond` (0: nothing until resumeReading())
    };

    // What "transcript.done" carries; the service's descriptions differ.
    enum class DoneText {
        whole,     // the whole final text
        remainder, // only the words that no speech-final event has carried
        empty,     // nothing: the last words come in a speech-final event first
    };

    struct Script
    {
        Behaviour behaviour = Behaviour::normal;
        int refusalStatus = 401;
        bool closeAfterRefusal = false; // a refused client must end the connection itself
        QString errorMessage = QStringLiteral("The local peer had a problem.");
        QString finalText = QStringLiteral("Hello from the local peer.");
        // The words as the partials show them, unformatted (empty: those of `finalText`); each
        // audio message is heard as one more word. Every `wordsPerUtterance` words end an
        // utterance with a speech-final event (0: never).
        QString spokenText{};
        int wordsPerUtterance = 0;
        DoneText doneText = DoneText::whole;
        bool holdHandshake = false; // the handshake's answer waits for releaseHandshake()
        bool holdCreated = false;   // "transcript.created" waits for releaseCreated()
        bool holdDone = false;      // "transcript.done" waits for releaseDone()
        bool binaryEvents = false; // events as binary frames instead of text frames
        qint64 slowReadBytesPerSecond = 0;
        // The one-shot answer to a well-formed, authorised upload.
        int uploadStatus = 200;
        QByteArray uploadContentType = "application/json";
        QByteArray uploadBody = R"({"text":"Transcribed again."})";
        bool uploadSilent = false; // records the upload and never answers it
    };

    enum class UploadFormat { multipart, raw };

    struct Options
    {
        QByteArray streamPath = "/v1/stt";
        QByteArray uploadPath = "/v1/stt";
        UploadFormat uploadFormat = UploadFormat::multipart;
        QByteArray authorization = "Bearer test-key";
        // Every other request, answered on the peer's thread; unset: 404.
        std::function<HttpResponse(const HttpRequest &)> otherRequests;
    };

    struct Message
    {
        bool fromClient = false;
        bool binary = false;
        QByteArray data;
    };

    struct StreamRecord
    {
        QByteArray target; // path and query of the handshake
        QByteArray authorization;
        int refusedWith = 0; // the status of a refused handshake; 0 when accepted
        QList<Message> messages; // both directions, in order
        qint64 audioBytes = 0;   // size of every binary message received, summed
        std::optional<int> closeCode;
        bool ended = false;             // the TCP connection is gone
        qint64 doneSentNanoseconds = 0; // steady clock as "transcript.done" was handed to the socket

        QByteArray audio() const;             // every binary message received, joined
        QList<QByteArray> clientTexts() const;
        QList<QByteArray> eventTypes() const; // "type" of every event sent, in order
    };

    struct UploadRecord
    {
        QByteArray target;
        QByteArray authorization;
        QByteArray contentType;
        QByteArray headerBoundary; // from the Content-Type header
        QByteArray bodyBoundary;   // from the body's first line
        QList<QPair<QByteArray, QByteArray>> fields; // the parts other than the file, in order
        QByteArray fileName;
        QByteArray audio;
        QStringList problems; // why the request is malformed; empty when it is well-formed
        int answeredWith = 0;
    };

    SpeechServicePeer();
    explicit SpeechServicePeer(Options options);
    ~SpeechServicePeer();

    SpeechServicePeer(const SpeechServicePeer &) = delete;
    SpeechServicePeer &operator=(const SpeechServicePeer &) = delete;

    quint16 port() const;
    QString apiHost() const; // "127.0.0.1:<port>"
    QByteArray authorization() const;
    // The client side's TLS configuration: trusts this peer.
    static QSslConfiguration clientTls();

    // Applies to connections and uploads that arrive from now on.
    void setScript(const Script &script);

    QList<StreamRecord> streams() const;
    QList<UploadRecord> uploads() const;
    int openConnections() const;
    // Audio bytes received on the latest stream; cheaper than streams().
    qint64 latestAudioBytes() const;

    void releaseHandshake();
    void releaseCreated();
    void releaseDone();
    void resumeReading();

private:
    struct Shared;
    class Conversation;
    class Worker;

    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    QObject *m_context = nullptr;
    Worker *m_worker = nullptr;
};

#pragma once

#include "WebSocketConnection.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <deque>

class QSslSocket;
class QWebSocket;

namespace platform {

// A streaming connection on QWebSocket. TLS peers are always verified against the given
// configuration. Any callback may close or destroy the connection.
class QtWebSocketConnection final : public QObject, public WebSocketConnection
{
    Q_OBJECT

public:
    // QWebSocket has no time-outs of its own; these guards stand in for them.
    struct Timeouts
    {
        // From open() to the server's handshake answer; a request's own transfer time-out wins.
        std::chrono::milliseconds handshake = std::chrono::seconds(60);
        // Longest silence in both directions once connected.
        std::chrono::milliseconds idle = std::chrono::seconds(30);
        // The whole life of one connection, from open().
        std::chrono::milliseconds lifetime = std::chrono::seconds(1900);
    };

    // A send completes once fewer bytes than this wait in the transport, so a peer that reads
    // slowly holds the sender back instead of growing our buffers.
    static constexpr qint64 defaultUnsentLimit = 64 * 1024;

    explicit QtWebSocketConnection(QSslConfiguration tls);
    QtWebSocketConnection(QSslConfiguration tls, Timeouts timeouts, qint64 unsentLimit = defaultUnsentLimit);
    ~QtWebSocketConnection() override;

    void open(const QNetworkRequest &request) override;
    void sendBinary(const QByteArray &data, Completion done) override;
    void sendText(const QString &text, Completion done) override;
    void receive(MessageHandler handler) override;
    std::optional<int> handshakeStatus() const override;
    // Drops pending callbacks at once; the close frame goes out from the event loop, also when the
    // connection is destroyed right after.
    void close(int code) override;

    // Bytes handed to the socket that have not reached the network yet (TLS records included).
    qint64 unsentBytes() const;

    // Qt 6.4 reports a refused handshake's HTTP status only inside the error text, e.g.
    // "QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized).".
    // Answers nothing when the text carries no readable status.
    static std::optional<int> handshakeStatusFromErrorText(const QString &errorText);

private:
    void send(qint64 written, qint64 expected, Completion done);
    void onConnected();
    void onSocketError();
    void onDisconnected();
    void onMessage(Message message);
    void noteTraffic();
    void end(const Error &error);
    void scheduleDispatch();
    void dispatch();
    void releaseSocket();

    QSslConfiguration m_tls;
    Timeouts m_timeouts;
    qint64 m_unsentLimit;
    QWebSocket *m_socket = nullptr; // owned; may outlive us briefly to finish a close
    QPointer<QSslSocket> m_tlsSocket;
    QTimer m_handshakeTimer;
    QTimer m_idleTimer;
    QTimer m_lifetimeTimer;
    std::deque<Message> m_messages;
    MessageHandler m_receiver;
    std::deque<Completion> m_sends;
    std::optional<Error> m_ended;
    std::optional<int> m_handshakeStatus;
    bool m_opened = false;
    bool m_closed = false;
    bool m_closeStarted = false;
    int m_closeCode = 1000;
    bool m_dispatchScheduled = false;
};

}

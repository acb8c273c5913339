#pragma once

#include "WebSocketConnection.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

// The test's side of one streaming connection: what the client opened and sent, and what the
// "server" delivers. Callbacks run from the event loop, never inside the client's call, and are
// dropped once the client closes or destroys the connection.
class FakeWebSocket : public std::enable_shared_from_this<FakeWebSocket>
{
public:
    using Message = platform::WebSocketConnection::Message;

    // Set by the client.
    std::optional<QNetworkRequest> request;
    QList<Message> sent;
    std::optional<int> closeCode;
    bool released = false; // the client let go of the connection

    // How the connection behaves.
    std::optional<int> handshakeStatus;
    std::optional<Error> sendError; // every send fails with this
    // false: callbacks already on their way still arrive after a close, as a racing transport's
    // might, to prove that the client ignores them.
    bool dropsCallbacksOnClose = true;

    QList<QByteArray> sentBinary() const;
    QStringList sentTexts() const;
    bool isClosed() const { return closeCode.has_value() || released; }
    // Delivers even to a closed connection whose client still listens (see dropsCallbacksOnClose).
    void deliverLate(const QByteArray &text);
    bool isReceiving() const { return bool(m_handler); }

    void deliverText(const QByteArray &text);
    void deliverBinary(const QByteArray &data);
    // Ends the connection with `error`, answering `status` as the handshake's HTTP status.
    void failConnection(const Error &error, std::optional<int> status = std::nullopt);

private:
    friend class FakeWebSocketConnection;

    void receive(platform::WebSocketConnection::MessageHandler handler);
    void send(Message message, platform::WebSocketConnection::Completion done);
    void close(std::optional<int> code);
    void deliver(Result<Message> item);
    void pump();
    void later(std::function<void()> callback);

    std::deque<Result<Message>> m_inbox;
    platform::WebSocketConnection::MessageHandler m_handler;
    std::unique_ptr<QObject> m_anchor = std::make_unique<QObject>();
};

// Hands out connections whose test sides it keeps, in creation order.
class FakeWebSocketFactory final : public platform::WebSocketFactory
{
public:
    std::vector<std::shared_ptr<FakeWebSocket>> connections;
    // What the next connection answers as its handshake status, if anything.
    std::optional<int> nextHandshakeStatus;

    std::unique_ptr<platform::WebSocketConnection> createConnection() override;
    FakeWebSocket &last() { return *connections.back(); }
};

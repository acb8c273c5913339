/*
 * Splits one fake connection into the client's handle, FakeWebSocketConnection, and the test's
 * side, FakeWebSocket, which the factory also keeps. Delivered items queue in an inbox and reach
 * the client one at a time: each receive() arms a single handler, and pump() hands it the oldest
 * item through the event loop and disarms it. Every callback is posted to an anchor object, so
 * replacing the anchor on close drops those still queued.
 */
#include "FakeWebSocket.h"

#include <QMetaObject>

class FakeWebSocketConnection final : public platform::WebSocketConnection
{
public:
    explicit FakeWebSocketConnection(std::shared_ptr<FakeWebSocket> socket) : m_socket(std::move(socket)) {}
    // Destroying the handle counts as a release, not as a close with a code.
    ~FakeWebSocketConnection() override { m_socket->close(std::nullopt); }

    void open(const QNetworkRequest &request) override { m_socket->request = request; }
    void sendBinary(const QByteArray &data, Completion done) override
    {
        m_socket->send({Message::Kind::binary, data}, std::move(done));
    }
    void sendText(const QString &text, Completion done) override
    {
        m_socket->send({Message::Kind::text, text.toUtf8()}, std::move(done));
    }
    void receive(MessageHandler handler) override { m_socket->receive(std::move(handler)); }
    std::optional<int> handshakeStatus() const override { return m_socket->handshakeStatus; }
    void close(int code) override { m_socket->close(code); }

private:
    std::shared_ptr<FakeWebSocket> m_socket;
};

QList<QByteArray> FakeWebSocket::sentBinary() const
{
    QList<QByteArray> chunks;
    for (const Message &message : sent) {
        if (message.kind == Message::Kind::binary)
            chunks.append(message.data);
    }
    return chunks;
}

QStringList FakeWebSocket::sentTexts() const
{
    QStringList texts;
    for (const Message &message : sent) {
        if (message.kind == Message::Kind::text)
            texts.append(QString::fromUtf8(message.data));
    }
    return texts;
}

void FakeWebSocket::deliverText(const QByteArray &text)
{
    deliver(Message{Message::Kind::text, text});
}

void FakeWebSocket::deliverBinary(const QByteArray &data)
{
    deliver(Message{Message::Kind::binary, data});
}

void FakeWebSocket::deliverLate(const QByteArray &text)
{
    m_inbox.push_back(Message{Message::Kind::text, text});
    pump();
}

void FakeWebSocket::failConnection(const Error &error, std::optional<int> status)
{
    handshakeStatus = status;
    deliver(error);
}

void FakeWebSocket::deliver(Result<Message> item)
{
    if (isClosed())
        return;
    m_inbox.push_back(std::move(item));
    pump();
}

void FakeWebSocket::receive(platform::WebSocketConnection::MessageHandler handler)
{
    if (isClosed())
        return;
    m_handler = std::move(handler);
    pump();
}

void FakeWebSocket::pump()
{
    if (!m_handler || m_inbox.empty())
        return;
    // The handler is used once; the client must call receive() again for the next item, so later
    // items stay queued until then.
    auto handler = std::exchange(m_handler, nullptr);
    Result<Message> item = m_inbox.front();
    m_inbox.pop_front();
    later([handler, item] { handler(item); });
}

void FakeWebSocket::send(Message message, platform::WebSocketConnection::Completion done)
{
    if (isClosed())
        return;
    // Recorded before the outcome is chosen, so a failing send still shows in sent.
    sent.append(message);
    Result<void> outcome = sendError ? Result<void>(*sendError) : Result<void>();
    later([done = std::move(done), outcome] { done(outcome); });
}

void FakeWebSocket::close(std::optional<int> code)
{
    // Only the first code is kept; a later close does not overwrite it.
    if (code && !closeCode)
        closeCode = code;
    if (!code)
        released = true;
    // With dropping off, the handler and queued callbacks survive, which deliverLate() relies on
    // since it skips the isClosed() check.
    if (!dropsCallbacksOnClose)
        return;
    m_handler = nullptr;
    // Destroying the anchor drops every callback still queued for the client.
    m_anchor = std::make_unique<QObject>();
}

void FakeWebSocket::later(std::function<void()> callback)
{
    QMetaObject::invokeMethod(m_anchor.get(), std::move(callback), Qt::QueuedConnection);
}

std::unique_ptr<platform::WebSocketConnection> FakeWebSocketFactory::createConnection()
{
    auto socket = std::make_shared<FakeWebSocket>();
    // Read once at creation; changing nextHandshakeStatus later affects only later connections.
    socket->handshakeStatus = nextHandshakeStatus;
    connections.push_back(socket);
    return std::make_unique<FakeWebSocketConnection>(socket);
}

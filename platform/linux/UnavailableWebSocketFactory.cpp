/*
 * Hands out connections whose open does nothing and whose sends and receives fail with a platform
 * error. Each failure is queued on the event loop instead of being delivered inside the call, so a
 * completion never runs before the call that asked for it has returned.
 */
#include "UnavailableWebSocketFactory.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace {
class UnavailableWebSocket final : public platform::WebSocketConnection
{
public:
    void open(const QNetworkRequest &) override {}
    void sendBinary(const QByteArray &, Completion done) override { later([done] { done(unavailable()); }); }
    void sendText(const QString &, Completion done) override { later([done] { done(unavailable()); }); }
    void receive(MessageHandler handler) override { later([handler] { handler(unavailable()); }); }
    std::optional<int> handshakeStatus() const override { return std::nullopt; }
    // Destroying the anchor drops whatever is still queued.
    void close(int) override { m_anchor = std::make_unique<QObject>(); }

private:
    static Error unavailable()
    {
        return Error::platform(u"WebSocket"_s, 0, u"This build of Voxtrel cannot open streaming connections yet."_s);
    }
    // Queues the callback with m_anchor as its context object; a queued call whose context object
    // is destroyed is dropped, which is how close cancels failures that are still waiting.
    void later(std::function<void()> callback)
    {
        QMetaObject::invokeMethod(m_anchor.get(), std::move(callback), Qt::QueuedConnection);
    }

    std::unique_ptr<QObject> m_anchor = std::make_unique<QObject>();
};
}

std::unique_ptr<platform::WebSocketConnection> UnavailableWebSocketFactory::createConnection()
{
    return std::make_unique<UnavailableWebSocket>();
}

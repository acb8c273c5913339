#pragma once

#include "Result.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// One streaming connection to the speech service. All calls and callbacks on the thread that
// created it. Callbacks are never invoked synchronously from inside the call that registers them.
class WebSocketConnection
{
public:
    struct Message
    {
        enum class Kind { text, binary };
        Kind kind = Kind::text;
        QByteArray data; // a text message as its UTF-8 bytes
    };
    using Completion = std::function<void(Result<void>)>;
    using MessageHandler = std::function<void(Result<Message>)>;

    virtual ~WebSocketConnection() = default;

    // Starts the opening handshake for `request` (its headers included) in the background.
    virtual void open(const QNetworkRequest &request) = 0;
    // `done` runs once the transport has taken the message, or with the error that prevented it.
    virtual void sendBinary(const QByteArray &data, Completion done) = 0;
    virtual void sendText(const QString &text, Completion done) = 0;
    // `handler` runs once, with the next message or the error that ended the connection.
    virtual void receive(MessageHandler handler) = 0;
    // The HTTP status of the opening handshake, when there was an HTTP response.
    virtual std::optional<int> handshakeStatus() const = 0;
    // Closes with `code` and no reason; pending callbacks are dropped.
    virtual void close(int code) = 0;
};

class WebSocketFactory
{
public:
    virtual ~WebSocketFactory() = default;
    virtual std::unique_ptr<WebSocketConnection> createConnection() = 0;
};

}

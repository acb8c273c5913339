/*
 * Wraps a QWebSocket with time-out guards, send back-pressure and one-message-at-a-time receiving,
 * turning its signals into queued callbacks. The socket's signals feed onConnected, onSocketError,
 * onDisconnected and onMessage, which record the ending in m_ended or queue messages and call
 * scheduleDispatch(); that coalesces into one queued dispatch(), which completes pending sends and
 * hands a message or the ending error to the waiting receiver. end() keeps the first error and
 * stops the timers; close() drops every pending callback and starts the close frame from the event
 * loop. On destruction the socket is detached and deleted later from the event loop, after its
 * close frame has had its chance to go out.
 */
#include "QtWebSocketConnection.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSslSocket>
#include <QWebSocket>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Domain of every error made here, paired with a QAbstractSocket::SocketError code.
const QString errorDomain = u"WebSocket"_s;

// How long a closed socket may wait for the peer's answer to its close frame.
constexpr std::chrono::seconds closeGrace(5);

Error connectionError(QAbstractSocket::SocketError code, const QString &description)
{
    return Error::platform(errorDomain, int(code), description);
}

// Sends the close frame of an open socket; any other socket just ends.
void closeSocket(QWebSocket *socket, int code)
{
    // Only a connected socket can carry a close frame, and flush pushes it out at once; a socket
    // in any other state is aborted, which drops whatever it still holds.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->close(QWebSocketProtocol::CloseCode(code));
        socket->flush();
    } else {
        socket->abort();
    }
}

}

// Delegates with default Timeouts and the default unsent limit.
QtWebSocketConnection::QtWebSocketConnection(QSslConfiguration tls) : QtWebSocketConnection(std::move(tls), Timeouts())
{
}

QtWebSocketConnection::QtWebSocketConnection(QSslConfiguration tls, Timeouts timeouts, qint64 unsentLimit)
    : m_tls(std::move(tls)), m_timeouts(timeouts), m_unsentLimit(unsentLimit)
{
    // Verification is forced whatever the given configuration says, so a configuration with peer
    // checks switched off still checks the peer.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // All three guards are single-shot and share one reaction: end the connection with a time-out
    // error, then abort the socket; coarse timers suffice for limits measured in seconds.
    for (QTimer *timer : {&m_handshakeTimer, &m_idleTimer, &m_lifetimeTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        connect(timer, &QTimer::timeout, this, [this] {
            // end() comes before abort() so that the error abort() may signal finds the connection
            // already ended and is ignored.
            end(connectionError(QAbstractSocket::SocketTimeoutError, u"The request timed out."_s));
            // m_socket is null once the socket has been released.
            if (m_socket)
                m_socket->abort();
        });
    }
}

QtWebSocketConnection::~QtWebSocketConnection()
{
    // The socket is handed to the event loop to be closed and deleted; this object goes now.
    releaseSocket();
}

std::optional<int> QtWebSocketConnection::handshakeStatusFromErrorText(const QString &errorText)
{
    // Takes the three digits after "status code:", in any case, and refuses a fourth digit:
    // "status code: 401 (Unauthorized)" gives 401, while "status code: 4011" does not match at
    // all.
    static const QRegularExpression statusPattern(u"status code:\\s*(\\d{3})(?!\\d)"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = statusPattern.match(errorText);
    if (!match.hasMatch())
        return std::nullopt;
    const int status = match.captured(1).toInt();
    // Three digits outside 100 to 599, such as 000 or 999, are no HTTP status.
    if (status < 100 || status > 599)
        return std::nullopt;
    return status;
}

void QtWebSocketConnection::open(const QNetworkRequest &request)
{
    // A connection opens only once: a second open(), or one after close(), does nothing.
    if (m_opened || m_closed)
        return;
    m_opened = true;

    // Created without a parent, so releaseSocket() alone decides when it is deleted.
    m_socket = new QWebSocket();
    m_socket->setSslConfiguration(m_tls);
    connect(m_socket, &QWebSocket::connected, this, &QtWebSocketConnection::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &QtWebSocketConnection::onDisconnected);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &QtWebSocketConnection::onSocketError);
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // Text arrives as UTF-8 bytes in the same Message shape as binary data.
        onMessage({Message::Kind::text, text.toUtf8()});
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        onMessage({Message::Kind::binary, data});
    });
    // Frames count as traffic before a whole message is in, so a long message arriving slowly
    // keeps the idle guard from firing.
    connect(m_socket, &QWebSocket::textFrameReceived, this, &QtWebSocketConnection::noteTraffic);
    connect(m_socket, &QWebSocket::binaryFrameReceived, this, &QtWebSocketConnection::noteTraffic);
    // Written bytes count as traffic and may let waiting sends complete, since the backlog has
    // shrunk.
    connect(m_socket, &QWebSocket::bytesWritten, this, [this] {
        noteTraffic();
        scheduleDispatch();
    });

    const int transferTimeout = request.transferTimeout();
    // A request's positive transfer time-out, say 10000 ms, replaces the handshake guard from
    // m_timeouts; the lifetime guard runs from here in every case.
    m_handshakeTimer.start(transferTimeout > 0 ? std::chrono::milliseconds(transferTimeout) : m_timeouts.handshake);
    m_lifetimeTimer.start(m_timeouts.lifetime);
    m_socket->open(request);

    // QWebSocket keeps its TLS socket private; its encrypted backlog is what a slow peer leaves
    // behind, so watch it directly.
    m_tlsSocket = m_socket->findChild<QSslSocket *>();
    // When no QSslSocket child is found, only the socket's own backlog counts.
    if (m_tlsSocket) {
        connect(m_tlsSocket, &QSslSocket::encryptedBytesWritten, this, [this] {
            noteTraffic();
            scheduleDispatch();
        });
    }
}

qint64 QtWebSocketConnection::unsentBytes() const
{
    if (!m_socket)
        return 0;
    // Both backlogs add up: 40 KiB of frames still in the socket plus 30 KiB of TLS records not
    // yet written make 70 KiB, above the default 64 KiB limit, so sends wait.
    qint64 unsent = m_socket->bytesToWrite();
    if (m_tlsSocket)
        unsent += m_tlsSocket->encryptedBytesToWrite();
    return unsent;
}

void QtWebSocketConnection::sendBinary(const QByteArray &data, Completion done)
{
    // While not connected, -1 goes in as the written count, which send() turns into an immediate
    // failure.
    const bool connected = !m_ended && !m_closed && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    send(connected ? m_socket->sendBinaryMessage(data) : -1, data.size(), std::move(done));
}

void QtWebSocketConnection::sendText(const QString &text, Completion done)
{
    const bool connected = !m_ended && !m_closed && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    // The expected size is counted in UTF-8 bytes, the form the text is sent in.
    send(connected ? m_socket->sendTextMessage(text) : -1, text.toUtf8().size(), std::move(done));
}

void QtWebSocketConnection::send(qint64 written, qint64 expected, Completion done)
{
    // An empty completion becomes a no-op so the code below can always call it.
    if (!done)
        done = [](Result<void>) {};
    // A short write counts as a failure: with 100 bytes expected and 60 written, the caller hears
    // of an error instead of waiting.
    if (written < 0 || written < expected) {
        // Completes with the ending error, or says why nothing could be sent.
        const Error error = m_ended ? *m_ended
                                    : connectionError(QAbstractSocket::OperationError,
                                                      m_closed ? u"The connection was closed."_s
                                                               : u"The connection is not open."_s);
        // Failures are delivered from the event loop, never inside the caller's own send call,
        // just as successful sends complete.
        QMetaObject::invokeMethod(this, [done = std::move(done), error] { done(error); }, Qt::QueuedConnection);
        return;
    }
    // A successful send waits here until dispatch() finds the backlog under the limit or the
    // connection ended.
    m_sends.push_back(std::move(done));
    scheduleDispatch();
}

void QtWebSocketConnection::receive(MessageHandler handler)
{
    // After close(), a receive fails from the event loop with a closed error.
    if (m_closed) {
        QMetaObject::invokeMethod(this, [handler = std::move(handler)] {
            handler(connectionError(QAbstractSocket::OperationError, u"The connection was closed."_s));
        }, Qt::QueuedConnection);
        return;
    }
    // One receiver waits at a time; a new one replaces any that is waiting.
    m_receiver = std::move(handler);
    // A queued message or the ending error may already be there for it.
    scheduleDispatch();
}

std::optional<int> QtWebSocketConnection::handshakeStatus() const
{
    return m_handshakeStatus;
}

void QtWebSocketConnection::close(int code)
{
    // Repeated calls keep the first close code.
    if (m_closed)
        return;
    // From here on no callback runs: the guards stop, and waiting receivers, sends and queued
    // messages are dropped without being called.
    m_closed = true;
    m_handshakeTimer.stop();
    m_idleTimer.stop();
    m_lifetimeTimer.stop();
    m_receiver = nullptr;
    m_sends.clear();
    m_messages.clear();
    m_closeCode = code;
    // The close handshake (a TLS write) starts from the event loop, so that whatever the caller
    // does next, such as delivering the final text, does not wait for it.
    QMetaObject::invokeMethod(this, [this] {
        // m_closeStarted limits the close frame to one send, whether it starts here or in
        // releaseSocket(); once the socket has been released, m_socket is null and the frame goes
        // out there instead.
        if (m_socket && !std::exchange(m_closeStarted, true))
            closeSocket(m_socket, m_closeCode);
    }, Qt::QueuedConnection);
}

void QtWebSocketConnection::onConnected()
{
    if (m_ended || m_closed)
        return;
    // A connected socket means the server answered the upgrade with 101.
    m_handshakeStatus = 101;
    m_handshakeTimer.stop();
    // The idle guard starts only now; noteTraffic() restarts only a running timer, so handshake
    // traffic never starts it.
    m_idleTimer.start(m_timeouts.idle);
    scheduleDispatch();
}

void QtWebSocketConnection::onSocketError()
{
    // A refused handshake reports twice (refused, then remote closed); the first one counts.
    if (m_ended || m_closed)
        return;
    const QString errorText = m_socket->errorString();
    QString description = errorText;
    // The status is read from the text only while none is known, so the 101 of a finished
    // handshake is never replaced; a text carrying "status code: 403" becomes "The server refused
    // the connection with HTTP status 403."
    if (!m_handshakeStatus) {
        m_handshakeStatus = handshakeStatusFromErrorText(errorText);
        if (m_handshakeStatus)
            description = u"The server refused the connection with HTTP status %1."_s.arg(*m_handshakeStatus);
    }
    end(connectionError(m_socket->error(), description));
    // Over TLS a refused socket otherwise stays in its connecting state for good.
    m_socket->abort();
}

void QtWebSocketConnection::onDisconnected()
{
    if (m_ended || m_closed)
        return;
    // An unreachable host reports disconnected() before its error; let the error speak first.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_ended && !m_closed)
            end(connectionError(QAbstractSocket::RemoteHostClosedError, u"The server closed the connection."_s));
    }, Qt::QueuedConnection);
}

void QtWebSocketConnection::onMessage(Message message)
{
    if (m_ended || m_closed)
        return;
    noteTraffic();
    // A message goes straight to the receiver only when none is queued before it, which keeps
    // messages in order; otherwise it joins the queue.
    if (m_receiver && m_messages.empty()) {
        // Straight to the waiting receiver. It may close or destroy this connection: the socket
        // itself only ever ends from the event loop (releaseSocket()).
        std::exchange(m_receiver, nullptr)(std::move(message));
        return;
    }
    m_messages.push_back(std::move(message));
    scheduleDispatch();
}

void QtWebSocketConnection::noteTraffic()
{
    // Only a running idle timer is restarted, which leaves it off before connection and after the
    // end.
    if (m_idleTimer.isActive())
        m_idleTimer.start(m_timeouts.idle);
}

void QtWebSocketConnection::end(const Error &error)
{
    // Only the first ending counts; later errors neither replace it nor restart anything.
    if (m_ended)
        return;
    m_ended = error;
    m_handshakeTimer.stop();
    m_idleTimer.stop();
    m_lifetimeTimer.stop();
    // The dispatch passes the error on to pending sends and a waiting receiver.
    scheduleDispatch();
}

void QtWebSocketConnection::scheduleDispatch()
{
    // Any number of calls in one event-loop turn lead to a single dispatch().
    if (m_dispatchScheduled)
        return;
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(this, &QtWebSocketConnection::dispatch, Qt::QueuedConnection);
}

void QtWebSocketConnection::dispatch()
{
    // Cleared first so that a callback can schedule the next dispatch.
    m_dispatchScheduled = false;
    if (m_closed)
        return;

    std::vector<std::function<void()>> calls;
    // All pending sends complete together: with the ending error once ended, otherwise with
    // success once the backlog is under m_unsentLimit; above it they wait for the next
    // bytesWritten or encryptedBytesWritten.
    if (!m_sends.empty() && (m_ended || unsentBytes() < m_unsentLimit)) {
        const Result<void> outcome = m_ended ? Result<void>(*m_ended) : Result<void>();
        for (Completion &done : m_sends)
            calls.push_back([done = std::move(done), outcome] { done(outcome); });
        m_sends.clear();
    }
    // At most one message per dispatch, and only to a waiting receiver; the ending error reaches
    // it only when no message is left, so queued messages are read before the error.
    if (m_receiver && !m_messages.empty()) {
        calls.push_back([handler = std::exchange(m_receiver, nullptr), message = std::move(m_messages.front())] {
            handler(message);
        });
        m_messages.pop_front();
    } else if (m_receiver && m_ended) {
        calls.push_back([handler = std::exchange(m_receiver, nullptr), error = *m_ended] { handler(error); });
    }

    // A callback may close or destroy this connection.
    const QPointer<QtWebSocketConnection> self(this);
    // The calls were gathered before any ran; once one destroys or closes the connection, the rest
    // are dropped without being called.
    for (const auto &call : calls) {
        if (!self || m_closed)
            return;
        call();
    }
}

void QtWebSocketConnection::releaseSocket()
{
    if (!m_socket)
        return;
    // m_socket is cleared first, so the guards and unsentBytes() no longer reach the departing
    // socket.
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    // No further signal from either socket reaches this object.
    socket->disconnect(this);
    if (m_tlsSocket)
        m_tlsSocket->disconnect(this);
    // We may be inside one of the socket's own signals, so it ends from the event loop; at the
    // latest it goes with the application object.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QObject::destroyed, socket, [socket] { delete socket; });
    QMetaObject::invokeMethod(
        socket,
        [socket, closing = m_closed, started = m_closeStarted, code = m_closeCode] {
            // A socket that was never closed by the caller is cut off without a close frame.
            if (!closing) {
                socket->abort();
                delete socket;
                return;
            }
            // When close() was called but its queued frame never ran, the frame goes out here.
            if (!started)
                closeSocket(socket, code);
            const QAbstractSocket::SocketState state = socket->state();
            // A socket neither connected nor closing has nothing left to wait for.
            if (state != QAbstractSocket::ConnectedState && state != QAbstractSocket::ClosingState) {
                delete socket;
                return;
            }
            // Let the close frame reach the peer; the socket goes once the peer answers or the grace ends.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // The timer is parented to the socket, so it dies with the socket if the peer answers
            // first.
            QTimer::singleShot(closeGrace, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        },
        Qt::QueuedConnection);
}

}

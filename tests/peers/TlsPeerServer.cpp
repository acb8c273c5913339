/*
 * Serves single HTTP requests over TLS on the loopback interface at a port chosen by the system.
 * accept() takes each new connection and counts it, and readRequest() collects its bytes in a
 * dynamic property until the head and a Content-Length body are complete. It then stops reading
 * and passes the socket and request to the handler, which owns the connection from then on.
 * answer() writes a response and closes.
 */
#include "TlsPeerServer.h"

#include <QHostAddress>
#include <QSslSocket>

#include <sys/socket.h>

namespace {

// Bytes that pass 64 KiB without the blank line that ends the head cause the connection to be
// aborted.
constexpr qsizetype maximumHeadSize = 64 * 1024;
// The name of the socket property that holds partial bytes between readyRead calls.
const char *const pendingProperty = "peerPendingBytes";

}

TlsPeerServer::TlsPeerServer(const QSslConfiguration &tls, QObject *parent) : QObject(parent)
{
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &TlsPeerServer::accept);
}

bool TlsPeerServer::listen()
{
    // Port 0 lets the system pick a free port; port() reports it.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    // Accepted sockets inherit a fixed receive buffer, so a peer that stops reading pushes back
    // on its client after a few hundred kilobytes rather than after the kernel's megabytes.
    const int bytes = receiveBufferBytes;
    ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    return true;
}

quint16 TlsPeerServer::port() const
{
    return m_server.serverPort();
}

void TlsPeerServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void TlsPeerServer::accept()
{
    // Drains every pending connection; anything that is not a QSslSocket is aborted and discarded.
    while (QTcpSocket *next = m_server.nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(next);
        if (!socket) {
            next->abort();
            next->deleteLater();
            continue;
        }
        // Parented to the server, so sockets still open are deleted along with it.
        socket->setParent(this);
        ++m_openConnections;
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            --m_openConnections;
            socket->deleteLater();
        });
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readRequest(socket); });
        // Reads once right away, because data may have arrived before readyRead was connected.
        readRequest(socket);
    }
}

void TlsPeerServer::readRequest(QSslSocket *socket)
{
    QByteArray pending = socket->property(pendingProperty).toByteArray() + socket->readAll();
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (pending.size() > maximumHeadSize)
            socket->abort();
        else
            socket->setProperty(pendingProperty, pending);
        return;
    }
    std::optional<HttpRequest> request = HttpRequest::parseHead(pending.left(headEnd));
    if (!request) {
        answer(socket, {400, "text/plain", "malformed request"});
        return;
    }
    const qsizetype bodyStart = headEnd + 4;
    // A value that does not parse as a number counts as 0, so the request is handled with an empty
    // body.
    const qsizetype length = request->header("Content-Length").toLongLong();
    // For example, a head ending at 100 puts the body at 104; with a length of 10, the request
    // waits until 114 bytes are buffered.
    if (pending.size() - bodyStart < length) {
        socket->setProperty(pendingProperty, pending);
        return;
    }
    request->body = pending.mid(bodyStart, length);
    socket->setProperty(pendingProperty, QVariant());
    // Bytes after the body are dropped, and reading stops so that nothing later is parsed as a
    // second request.
    disconnect(socket, &QIODevice::readyRead, this, nullptr);
    if (m_handler)
        m_handler(socket, *request);
    else
        answer(socket, {404, "text/plain", "no handler"});
}

void TlsPeerServer::answer(QSslSocket *socket, const HttpResponse &response)
{
    socket->write(response.serialize());
    socket->disconnectFromHost();
}

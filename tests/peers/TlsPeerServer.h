#pragma once

#include "HttpMessage.h"

#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>

#include <atomic>
#include <functional>

class QSslSocket;

// Accepts TLS connections on 127.0.0.1, reads one HTTP request from each (the body too, when it
// has a Content-Length) and hands the socket with the request to the handler, which then owns
// the conversation. Lives on one thread.
class TlsPeerServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(QSslSocket *socket, const HttpRequest &request)>;

    static constexpr int receiveBufferBytes = 64 * 1024;

    explicit TlsPeerServer(const QSslConfiguration &tls, QObject *parent = nullptr);

    bool listen();
    quint16 port() const;
    void setHandler(Handler handler);

    // TCP connections that are still open, whatever stage they are in; any thread.
    int openConnections() const { return m_openConnections.load(); }

    // Writes `response` and closes the connection once it is sent.
    static void answer(QSslSocket *socket, const HttpResponse &response);

private:
    void accept();
    void readRequest(QSslSocket *socket);

    QSslServer m_server;
    Handler m_handler;
    std::atomic<int> m_openConnections{0};
};

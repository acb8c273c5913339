#pragma once

#include "QtWebSocketConnection.h"
#include "WebSocketConnection.h"

#include <QSslConfiguration>

namespace platform {

// Makes streaming connections that verify their peer against `tls` (the service
// configuration's trust settings).
class QtWebSocketFactory final : public WebSocketFactory
{
public:
    explicit QtWebSocketFactory(QSslConfiguration tls);
    QtWebSocketFactory(QSslConfiguration tls, QtWebSocketConnection::Timeouts timeouts);

    std::unique_ptr<WebSocketConnection> createConnection() override;

private:
    QSslConfiguration m_tls;
    QtWebSocketConnection::Timeouts m_timeouts;
};

}

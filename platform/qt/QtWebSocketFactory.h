#pragma once

#include "QtWebSocketConnection.h"
#include "TlsTrust.h"
#include "WebSocketConnection.h"

namespace platform {

// Makes streaming connections that verify their peer against `tls` (the service
// configuration's trust settings), taken when each connection is made.
class QtWebSocketFactory final : public WebSocketFactory
{
public:
    explicit QtWebSocketFactory(TlsTrust tls);
    QtWebSocketFactory(TlsTrust tls, QtWebSocketConnection::Timeouts timeouts);

    std::unique_ptr<WebSocketConnection> createConnection() override;

private:
    TlsTrust m_tls;
    QtWebSocketConnection::Timeouts m_timeouts;
};

}

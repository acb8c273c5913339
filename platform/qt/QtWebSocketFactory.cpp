/*
 * Makes QtWebSocketConnections that share one set of time-outs, each taking its TLS configuration
 * from the trust settings when it is created.
 */
#include "QtWebSocketFactory.h"

namespace platform {

// Empty braces give default Timeouts.
QtWebSocketFactory::QtWebSocketFactory(TlsTrust tls) : QtWebSocketFactory(std::move(tls), {})
{
}

QtWebSocketFactory::QtWebSocketFactory(TlsTrust tls, QtWebSocketConnection::Timeouts timeouts)
    : m_tls(std::move(tls)), m_timeouts(timeouts)
{
}

std::unique_ptr<WebSocketConnection> QtWebSocketFactory::createConnection()
{
    return std::make_unique<QtWebSocketConnection>(m_tls.configuration(), m_timeouts);
}

}

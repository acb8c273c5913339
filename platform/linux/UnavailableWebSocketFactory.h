#pragma once

#include "platform/WebSocketConnection.h"

// Stands in until streaming connections can be opened: every connection fails at once.
class UnavailableWebSocketFactory final : public platform::WebSocketFactory
{
public:
    std::unique_ptr<platform::WebSocketConnection> createConnection() override;
};

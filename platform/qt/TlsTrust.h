#pragma once

#include <QSslConfiguration>

#include <optional>

namespace platform {

// Whom TLS peers are checked against: the system's trust store, or a configuration handed in
// (tests trust their local peers' certificate). The system's is built on first use, since
// building it loads the TLS library, which the program does not need until it connects.
class TlsTrust
{
public:
    TlsTrust() = default;
    // Implicit, so that a configuration can be given wherever trust is asked for.
    TlsTrust(QSslConfiguration configuration) : m_configuration(std::move(configuration)) {} // NOLINT(google-explicit-constructor)

    QSslConfiguration configuration() const
    {
        return m_configuration ? *m_configuration : QSslConfiguration::defaultConfiguration();
    }

private:
    std::optional<QSslConfiguration> m_configuration;
};

}

#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

// The certificate of the local TLS peers. The test command generates it (scripts/services/
// tls-cert.sh); a test started on its own makes one with openssl in a temporary folder.
struct PeerCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    // The process-wide certificate; fails the calling test when none can be had.
    static const PeerCertificate &shared();

    QSslConfiguration serverConfiguration() const;
    // The default client configuration plus trust in this certificate.
    QSslConfiguration clientConfiguration() const;
};

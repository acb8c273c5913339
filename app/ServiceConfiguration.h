#pragma once

#include "BuildConfig.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

// Where the program's services live and how their TLS peers are trusted. Production takes the
// build settings; tests hand in their own local peers and certificate through the same object.
struct ServiceConfiguration
{
    QString apiHost;          // the speech provider's host, optionally with ":port"
    QString serviceURL;       // the relay service's base address, empty when not configured
    QStringList paymentHosts; // hosts that checkout and billing pages may be opened on
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();

    static ServiceConfiguration fromBuild()
    {
        ServiceConfiguration configuration;
        configuration.apiHost = QString::fromUtf8(BuildConfig::apiHost);
        configuration.serviceURL = QString::fromUtf8(BuildConfig::serviceURL);
        configuration.paymentHosts = QString::fromUtf8(BuildConfig::paymentHosts).split(u';', Qt::SkipEmptyParts);
        return configuration;
    }
};

#pragma once

#include "BuildConfig.h"
#include "TlsTrust.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the program's services live and how their TLS peers are trusted. Production takes the
// build settings; tests hand in their own local peers and certificate through the same object.
struct ServiceConfiguration
{
    QString appId;            // names the program's secret-store items and its single-instance lock
    QString apiHost;          // the speech provider's host, optionally with ":port"
    QString serviceURL;       // the relay service's base address, empty when not configured
    QStringList paymentHosts; // hosts that checkout and billing pages may be opened on
    QUrl webSiteURL;          // the product web site
    QUrl consoleURL;          // the speech provider's console, where API keys are made
    platform::TlsTrust tls;

    static ServiceConfiguration fromBuild()
    {
        ServiceConfiguration configuration;
        configuration.appId = QString::fromUtf8(BuildConfig::appId);
        configuration.apiHost = QString::fromUtf8(BuildConfig::apiHost);
        configuration.serviceURL = QString::fromUtf8(BuildConfig::serviceURL);
        configuration.paymentHosts = QString::fromUtf8(BuildConfig::paymentHosts).split(u';', Qt::SkipEmptyParts);
        configuration.webSiteURL = QUrl(QString::fromUtf8(BuildConfig::webSiteURL));
        configuration.consoleURL = QUrl(QString::fromUtf8(BuildConfig::consoleURL));
        return configuration;
    }
};

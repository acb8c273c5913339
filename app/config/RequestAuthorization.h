#pragma once

#include <QNetworkRequest>
#include <QString>

// Both services take their credential, the API key or the session token, as a bearer token.
inline void setBearerToken(QNetworkRequest &request, const QString &token)
{
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
}

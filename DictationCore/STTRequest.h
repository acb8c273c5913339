#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

// Builders for the requests and files spoken with the speech service.
namespace STTRequest {

QString model();
QStringList terms(const QString &vocabulary);
// Name-value pairs as a URL query, each name and value percent-encoded as a whole, so that
// spaces, "&", "=", "#", "+" or non-ASCII letters arrive as exactly one value.
QString encodedQuery(const QList<std::pair<QByteArray, QByteArray>> &items);
// The speech endpoint's path, for streaming and one-shot requests alike.
QString endpointPath();
// `apiHost` is the provider's host, optionally with ":port".
QUrl streamingURL(const QString &language, const QString &vocabulary, const QString &apiHost);
QUrl oneShotURL(const QString &apiHost);
QByteArray multipart(const QByteArray &pcm, const QString &language, const QString &vocabulary,
                     const QString &boundary);
QByteArray wav(const QByteArray &pcm);

}

#pragma once

#include "BuildConfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// Builders for the requests and files spoken with the speech service.
namespace STTRequest {

QString model();
QStringList terms(const QString &vocabulary);
// `apiHost` is the provider's host, optionally with ":port".
QUrl streamingURL(const QString &language, const QString &vocabulary,
                  const QString &apiHost = QString::fromLatin1(BuildConfig::apiHost));
QByteArray multipart(const QByteArray &pcm, const QString &language, const QString &vocabulary,
                     const QString &boundary);
QByteArray wav(const QByteArray &pcm);

}

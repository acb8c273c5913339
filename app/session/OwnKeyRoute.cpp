/*
 * Builds the provider requests for the user's own key: a streaming request with a 60-second
 * transfer time-out and the configured TLS, and a multipart retry upload with a 120-second one.
 * Each asks the key for its value first and returns that error in place of a request when there is
 * none; otherwise the key goes in as a bearer token.
 */
#include "session/OwnKeyRoute.h"

#include "STTRequest.h"
#include "config/RequestAuthorization.h"
#include "session/ApiKey.h"

#include <QUuid>

OwnKeyRoute::OwnKeyRoute(const ApiKey &key, const ServiceConfiguration &configuration)
    : m_key(key), m_configuration(configuration)
{
}

bool OwnKeyRoute::canRecord() const
{
    return m_key.hasKey();
}

Result<QNetworkRequest> OwnKeyRoute::streamingRequest(const QString &language, const QString &vocabulary) const
{
    QNetworkRequest request(STTRequest::streamingURL(language, vocabulary, m_configuration.apiHost));
    request.setTransferTimeout(60'000);
    request.setSslConfiguration(m_configuration.tls.configuration());
    Result<QString> key = m_key.require();
    if (!key)
        return key.error();
    setBearerToken(request, key.value());
    return request;
}

Result<SpeechRoute::Upload> OwnKeyRoute::retryRequest(const QByteArray &pcm, const QString &language,
                                                      const QString &vocabulary) const
{
    Upload upload;
    upload.request = QNetworkRequest(STTRequest::oneShotURL(m_configuration.apiHost));
    Result<QString> key = m_key.require();
    if (!key)
        return key.error();
    setBearerToken(upload.request, key.value());
    // A fresh UUID serves as the multipart boundary; the same string goes into the header and the
    // body, so the two must match.
    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces);
    upload.request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8());
    upload.body = STTRequest::multipart(pcm, language, vocabulary, boundary);
    upload.request.setTransferTimeout(120'000);
    return upload;
}

// The wording for a refused status comes from the own-key entries of Refusal.
std::optional<QString> OwnKeyRoute::refusal(int status) const
{
    return refusalText(status, &Refusal::ownKey);
}

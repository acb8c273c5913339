#pragma once

#include "config/ServiceConfiguration.h"
#include "session/SpeechRoute.h"

class ApiKey;

// Speech with the user's own API key, straight to the provider's host.
class OwnKeyRoute final : public SpeechRoute
{
public:
    // `key` and `configuration` must outlive the route.
    OwnKeyRoute(const ApiKey &key, const ServiceConfiguration &configuration);

    bool canRecord() const override;
    bool usesApiKey() const override { return true; }
    Result<QNetworkRequest> streamingRequest(const QString &language, const QString &vocabulary) const override;
    Result<Upload> retryRequest(const QByteArray &pcm, const QString &language,
                                const QString &vocabulary) const override;
    std::optional<QString> refusal(int status) const override;
    void sessionEnded() override {}

private:
    const ApiKey &m_key;
    const ServiceConfiguration &m_configuration;
};

#pragma once

#include "session/SpeechRoute.h"

class SubscriptionAccount;

// Speech through the subscription's relay, authorised by the signed-in account.
class SubscriptionRoute final : public SpeechRoute
{
public:
    // `account` must outlive the route.
    explicit SubscriptionRoute(SubscriptionAccount &account);

    bool canRecord() const override;
    bool usesApiKey() const override { return false; }
    Result<QNetworkRequest> streamingRequest(const QString &language, const QString &vocabulary) const override;
    Result<Upload> retryRequest(const QByteArray &pcm, const QString &language,
                                const QString &vocabulary) const override;
    std::optional<QString> refusal(int status) const override;
    // The remaining minutes or a changed balance are shown.
    void sessionEnded() override;

private:
    SubscriptionAccount &m_account;
};

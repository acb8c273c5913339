/*
 * Answers each of the route's questions from the subscription account. Both requests come from
 * speechRequest, with true for the streaming form and false for the upload, and a refusal is read
 * from the subscription column of the shared table.
 */
#include "session/SubscriptionRoute.h"

#include "subscription/SubscriptionAccount.h"

SubscriptionRoute::SubscriptionRoute(SubscriptionAccount &account) : m_account(account) {}

bool SubscriptionRoute::canRecord() const
{
    return m_account.canRecord();
}

Result<QNetworkRequest> SubscriptionRoute::streamingRequest(const QString &language, const QString &vocabulary) const
{
    return m_account.speechRequest(language, vocabulary, true);
}

Result<SpeechRoute::Upload> SubscriptionRoute::retryRequest(const QByteArray &pcm, const QString &language,
                                                            const QString &vocabulary) const
{
    // The relay takes the raw recording; its request carries the account's own authorisation.
    Result<QNetworkRequest> request = m_account.speechRequest(language, vocabulary, false);
    if (!request)
        return request.error();
    Upload upload{request.value(), pcm};
    upload.request.setRawHeader("Content-Type", "application/octet-stream");
    // The raw recording goes up in one request, so the transfer gets a 120-second timeout.
    upload.request.setTransferTimeout(120'000);
    return upload;
}

std::optional<QString> SubscriptionRoute::refusal(int status) const
{
    return refusalText(status, &Refusal::subscription);
}

void SubscriptionRoute::sessionEnded()
{
    // Called after each session. AppDelegate passes true when the application becomes active.
    m_account.refresh(false);
}

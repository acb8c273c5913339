#pragma once

#include "Result.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringView>

#include <optional>

// One way to the speech service, as the user chose it: the user's own API key straight to the
// provider (OwnKeyRoute), or the subscription's relay (SubscriptionRoute). The model asks the
// chosen route for its requests and its words; no other place tells the two apart.
class SpeechRoute
{
public:
    // The one-shot request for a kept recording, and its body.
    struct Upload
    {
        QNetworkRequest request;
        QByteArray body;
    };

    virtual ~SpeechRoute() = default;

    // Whether a dictation can start on this route now.
    virtual bool canRecord() const = 0;
    // Whether this route records with the user's own key, so its load and its absence matter.
    virtual bool usesApiKey() const = 0;
    // The web-socket request of a streaming session in `language` with the terms of `vocabulary`.
    virtual Result<QNetworkRequest> streamingRequest(const QString &language, const QString &vocabulary) const = 0;
    // The one-shot request that transcribes `pcm` (16 kHz mono 16-bit) again.
    virtual Result<Upload> retryRequest(const QByteArray &pcm, const QString &language,
                                        const QString &vocabulary) const = 0;
    // What the user reads when the service refuses with HTTP `status`; nothing for a status the
    // service gives no reason for.
    virtual std::optional<QString> refusal(int status) const = 0;
    // What the user reads when a request on this route failed with `error`, the HTTP `status`
    // where there was a response: the service's own words, the route's refusal, or the failure.
    QString failureText(const Error &error, std::optional<int> status) const;
    // A session has ended, transcribed or failed: what the route shows of the account is brought up
    // to date.
    virtual void sessionEnded() = 0;

protected:
    // The refusals the service explains, with each route's words for them.
    struct Refusal
    {
        int status;
        QStringView ownKey;
        QStringView subscription;
    };
    // The words in `column` for `status`, if the service explains it.
    static std::optional<QString> refusalText(int status, QStringView Refusal::*column);
};

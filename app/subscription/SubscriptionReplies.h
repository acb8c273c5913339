#pragma once

#include "JsonObjectReader.h"
#include "Result.h"
#include "subscription/SubscriptionPlan.h"
#include "subscription/SubscriptionStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The replies of the relay service's account endpoints and how an HTTP answer becomes one.
// Every member listed is required; members of other names are ignored.
namespace SubscriptionReplies {

// Decodes `bytes` as the record `Reply` (any type with `static Result<Reply> read(const
// JsonObjectReader &)`); failures are errors of the "SubscriptionDecoding" domain.
template<typename Reply>
Result<Reply> decode(const QByteArray &bytes)
{
    auto parsed = JsonObjectReader::parse(bytes, QStringLiteral("SubscriptionDecoding"));
    if (!parsed)
        return parsed.error();
    return Reply::read(parsed.value());
}

// "/v1/config"
struct Catalog
{
    QList<SubscriptionPlan> plans;
    bool checkoutEnabled = false;
    static Result<Catalog> read(const JsonObjectReader &object);
};

// "/v1/auth/request"
struct Challenge
{
    QString challenge;
    static Result<Challenge> read(const JsonObjectReader &object);
};

// "/v1/auth/verify"
struct Verification
{
    QString token;
    SubscriptionStatus account;
    static Result<Verification> read(const JsonObjectReader &object);
};

// "/v1/billing/checkout" and "/v1/billing/portal"
struct PaymentPage
{
    QString url;
    static Result<PaymentPage> read(const JsonObjectReader &object);
};

// "/v1/auth/logout"; the value of "ok" is not consulted, but it must be there.
struct SignOut
{
    bool ok = false;
    static Result<SignOut> read(const JsonObjectReader &object);
};

// The service's refusal: {"error": text}.
struct Failure
{
    QString error;
    static Result<Failure> read(const JsonObjectReader &object);
};

// What came back for one request.
struct Response
{
    std::optional<Error> transportError; // no complete answer: no network, time-out, TLS, cancel
    std::optional<int> status;           // absent when the answer was not HTTP
    QByteArray body;
};

// The body of a 2xx answer, or the error the request fails with: the transport's error
// unchanged, the service's own refusal text, or one of the two "unavailable" messages.
Result<QByteArray> outcome(const Response &response);

}

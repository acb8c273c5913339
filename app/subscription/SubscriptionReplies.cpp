/*
 * Turns the relay service's JSON replies into typed records, and one HTTP answer into either its
 * body or the error the request fails with. Each `read` fills its record through JsonObjectReader
 * and returns the first member error it meets, so a partial record is never returned. `outcome`
 * runs first on every answer, and only the body it passes on is handed to `decode`.
 */
#include "subscription/SubscriptionReplies.h"

using namespace Qt::StringLiterals;

namespace SubscriptionReplies {

namespace {
using Reader = JsonObjectReader;
}

Result<Catalog> Catalog::read(const JsonObjectReader &object)
{
    // "plans" must be an array of objects; if it is missing or of another type, this fails before
    // any plan is read.
    auto plans = object.objects("plans"_L1);
    if (!plans)
        return plans.error();
    Catalog catalog;
    for (const JsonObjectReader &entry : plans.value()) {
        // One bad plan fails the whole catalogue.
        auto plan = SubscriptionPlan::read(entry);
        if (!plan)
            return plan.error();
        catalog.plans.append(std::move(plan).value());
    }
    std::optional<Error> error;
    // Read only after every plan succeeded, so when a plan and this flag are both bad, the plan's
    // error is the one reported.
    if (!Reader::take(object.boolean("checkoutEnabled"_L1), catalog.checkoutEnabled, error))
        return *error;
    return catalog;
}

Result<Challenge> Challenge::read(const JsonObjectReader &object)
{
    Challenge reply;
    std::optional<Error> error;
    if (!Reader::take(object.string("challenge"_L1), reply.challenge, error))
        return *error;
    return reply;
}

Result<Verification> Verification::read(const JsonObjectReader &object)
{
    Verification reply;
    std::optional<Error> error;
    if (!Reader::take(object.string("token"_L1), reply.token, error))
        return *error;
    // The account is a nested object; the first member error of SubscriptionStatus::read ends the
    // whole verification.
    auto account = object.object("account"_L1);
    if (!account)
        return account.error();
    if (!Reader::take(SubscriptionStatus::read(account.value()), reply.account, error))
        return *error;
    return reply;
}

Result<PaymentPage> PaymentPage::read(const JsonObjectReader &object)
{
    PaymentPage reply;
    std::optional<Error> error;
    if (!Reader::take(object.string("url"_L1), reply.url, error))
        return *error;
    return reply;
}

Result<SignOut> SignOut::read(const JsonObjectReader &object)
{
    SignOut reply;
    std::optional<Error> error;
    if (!Reader::take(object.boolean("ok"_L1), reply.ok, error))
        return *error;
    return reply;
}

Result<Failure> Failure::read(const JsonObjectReader &object)
{
    Failure reply;
    std::optional<Error> error;
    if (!Reader::take(object.string("error"_L1), reply.error, error))
        return *error;
    return reply;
}

// Order matters: a transport error wins over any status. Examples: 204 with an empty body gives
// that empty body; 404 with {"error":"x"} gives "x"; 500 with a body that is not such a record
// gives the "currently unavailable" message.
Result<QByteArray> outcome(const Response &response)
{
    if (response.transportError)
        return *response.transportError;
    if (!response.status)
        return OndrelError{u"The subscription service is unavailable."_s};
    if (*response.status >= 200 && *response.status <= 299)
        return response.body;
    const Result<Failure> failure = decode<Failure>(response.body);
    if (!failure)
        return OndrelError{u"The subscription service is currently unavailable."_s};
    return OndrelError{failure.value().error};
}

}

// The relay service's answers: the input picks an endpoint and an HTTP status, the rest is the
// body, read as the account client reads it.
#include "FuzzCheck.h"
#include "RelayAddress.h"
#include "SubscriptionReplies.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace SubscriptionReplies;

namespace {

// The hosts a decoded payment page is tried against; the answer is discarded, so only a crash or
// abort there counts.
const QStringList paymentHosts{QStringLiteral("checkout.stripe.com"), QStringLiteral("billing.stripe.com")};

template<typename Reply>
Result<Reply> decodeChecked(const QByteArray &body)
{
    // Any refusal must be a platform-kind error in the "SubscriptionDecoding" domain; the result
    // goes back to the caller for further checks.
    Result<Reply> reply = decode<Reply>(body);
    if (!reply)
        fuzzCheck(reply.error().kind() == Error::Kind::platform && reply.error().domain() == u"SubscriptionDecoding",
                  "a refused reply is a decoding error", reply.error().description());
    return reply;
}

void readCatalog(const QByteArray &body)
{
    const Result<Catalog> catalog = decodeChecked<Catalog>(body);
    if (!catalog)
        return;
    for (const SubscriptionPlan &plan : catalog.value().plans) {
        const QString price = plan.priceDescription();
        // Longer than 8 characters means an amount precedes even " / month", the longer suffix at
        // 8 characters; " / year" then has at least two before it.
        fuzzCheck(price.endsWith(u" / month") || price.endsWith(u" / year"), "a price names its interval", price);
        fuzzCheck(price.size() > 8, "a price shows an amount", price);
    }
}

void readReply(uint8_t endpoint, const QByteArray &body)
{
    // The input's first byte picks the reply type; remainder 5 falls to default and decodes a
    // Failure.
    switch (endpoint % 6) {
    case 0:
        readCatalog(body);
        break;
    case 1:
        (void)decodeChecked<Challenge>(body);
        break;
    case 2:
        (void)decodeChecked<Verification>(body);
        break;
    case 3:
        if (const Result<PaymentPage> page = decodeChecked<PaymentPage>(body))
            (void)RelayAddress::isPageOn(page.value().url, paymentHosts);
        break;
    case 4:
        (void)decodeChecked<SignOut>(body);
        break;
    default:
        (void)decodeChecked<Failure>(body);
        break;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint8_t endpoint = input.ConsumeIntegral<uint8_t>();
    // When false, response.status stays unset, which outcome must treat as a refusal, like any
    // status outside 200 to 299.
    const bool http = input.ConsumeBool();
    const int status = input.ConsumeIntegralInRange<int>(100, 599);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray body(rest.data(), qsizetype(rest.size()));

    Response response;
    if (http)
        response.status = status;
    response.body = body;
    const Result<QByteArray> answer = outcome(response);
    // Only a 2xx status hands the body back unchanged; every other case, including no status, must
    // be the service's ondrel-kind error.
    if (http && status >= 200 && status <= 299) {
        fuzzCheck(answer.ok() && answer.value() == body, "a successful answer's body is read unchanged");
        readReply(endpoint, answer.value());
    } else {
        fuzzCheck(!answer.ok() && answer.error().kind() == Error::Kind::ondrel, "a refused answer is the service's error");
    }
    // The body as any endpoint's reply, whatever the status said.
    readReply(endpoint, body);
    return 0;
}

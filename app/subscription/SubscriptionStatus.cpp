/*
 * Builds the account record from the service's JSON object. The && chain stops at the first member
 * whose `take` fails, and that error is returned instead of a partly filled record. The last three
 * members may be absent and then stay empty; every other member must be present with the right
 * type.
 */
#include "subscription/SubscriptionStatus.h"

using namespace Qt::StringLiterals;

Result<SubscriptionStatus> SubscriptionStatus::read(const JsonObjectReader &object)
{
    using Reader = JsonObjectReader;
    SubscriptionStatus result;
    std::optional<Error> error;
    const bool complete = Reader::take(object.string("email"_L1), result.email, error)
        && Reader::take(object.boolean("active"_L1), result.active, error)
        && Reader::take(object.string("status"_L1), result.status, error)
        && Reader::take(object.integer("remainingSeconds"_L1), result.remainingSeconds, error)
        && Reader::take(object.integer("totalSeconds"_L1), result.totalSeconds, error)
        && Reader::take(object.integer("periodEnd"_L1), result.periodEnd, error)
        && Reader::take(object.boolean("cancelAtPeriodEnd"_L1), result.cancelAtPeriodEnd, error)
        && Reader::take(object.optionalInteger("paidThrough"_L1), result.paidThrough, error)
        && Reader::take(object.optionalString("plan"_L1), result.plan, error)
        && Reader::take(object.optionalString("billingInterval"_L1), result.billingInterval, error);
    if (!complete)
        return *error;
    return result;
}

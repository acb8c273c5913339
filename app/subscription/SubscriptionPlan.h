#pragma once

#include "JsonObjectReader.h"
#include "Result.h"

#include <QMetaType>
#include <QString>

// One purchasable price of the relay service's catalogue; `id` and `interval` name it.
struct SubscriptionPlan
{
    QString id;
    QString name;
    qint64 monthlyMinutes = 0;
    QString interval; // "month" or "year"
    QString currency; // ISO 4217 code, in any letter case
    qint64 amount = 0; // hundredths of the currency unit per interval

    static Result<SubscriptionPlan> read(const JsonObjectReader &object);

    // The price as the user reads it, with the "en_US" conventions whatever the user's locale:
    // "$9.00 / month", "€90.00 / year".
    QString priceDescription() const;

    friend bool operator==(const SubscriptionPlan &, const SubscriptionPlan &) = default;
};

Q_DECLARE_METATYPE(SubscriptionPlan)

#pragma once

#include "JsonObjectReader.h"
#include "Result.h"

#include <QMetaType>
#include <QString>

#include <optional>

// The subscription account as the relay service reports it.
struct SubscriptionStatus
{
    QString email;
    bool active = false;
    QString status; // the service's own word; nothing here depends on it
    qint64 remainingSeconds = 0;
    qint64 totalSeconds = 0;
    qint64 periodEnd = 0; // seconds since 1970-01-01 UTC
    bool cancelAtPeriodEnd = false;
    std::optional<qint64> paidThrough;
    std::optional<QString> plan;
    std::optional<QString> billingInterval;

    static Result<SubscriptionStatus> read(const JsonObjectReader &object);

    friend bool operator==(const SubscriptionStatus &, const SubscriptionStatus &) = default;
};

Q_DECLARE_METATYPE(SubscriptionStatus)

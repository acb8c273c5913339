#pragma once

#include "Result.h"
#include "credentials/SecretItem.h"

#include <QString>

// The relay session token in the desktop's secret store: one item per service origin (service:
// the application identifier + ".subscription", account: the origin). Immutable, so its calls may
// run on a worker thread; each blocks until the store answers.
class SubscriptionTokenStore
{
public:
    SubscriptionTokenStore(platform::SecretStore &store, const QString &appId);

    // The item that keeps the token for `origin`.
    SecretItem query(const QString &origin) const;

    // The stored token, or the empty text when there is none. Never unlocks the store and never
    // shows a prompt.
    Result<QString> read(const QString &origin) const;
    Result<void> save(const QString &token, const QString &origin) const;
    // Succeeds also when there is no item.
    Result<void> deleteItem(const QString &origin) const;

private:
    platform::SecretStore &m_store;
    QString m_service;
};

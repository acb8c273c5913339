/*
 * Maps each service origin to one secret-store item and turns the store's status codes into errors
 * the user can read. Every call builds a fresh SecretItem through `query`, so the only state is
 * the store reference and the service name.
 */
#include "subscription/SubscriptionTokenStore.h"


using namespace Qt::StringLiterals;
using platform::SecretStore;

SubscriptionTokenStore::SubscriptionTokenStore(SecretStore &store, const QString &appId)
    : m_store(store), m_service(appId + u".subscription"_s)
{
}

SecretItem SubscriptionTokenStore::query(const QString &origin) const
{
    return SecretItem(m_store, m_service, origin,
                      u"Voxtrel subscription sign-in"_s);
}

Result<QString> SubscriptionTokenStore::read(const QString &origin) const
{
    const SecretItem::Contents contents = query(origin).read(false);
    // Any status other than success, and a success that carries no text, give the same error.
    if (contents.status != SecretStore::success || !contents.text)
        return OndrelError{u"Couldn’t restore your sign-in."_s};
    return *contents.text;
}

Result<void> SubscriptionTokenStore::save(const QString &token, const QString &origin) const
{
    if (query(origin).save(token) != SecretStore::success)
        return OndrelError{u"Couldn’t save your sign-in."_s};
    return {};
}

Result<void> SubscriptionTokenStore::deleteItem(const QString &origin) const
{
    if (query(origin).remove() != SecretStore::success)
        return OndrelError{u"Couldn’t remove your sign-in."_s};
    return {};
}

#include "credentials/SecretItem.h"

#include <QUtf8StringView>

using platform::SecretStore;

SecretItem::SecretItem(SecretStore &store, QString service, QString account, QString label)
    : m_store(store), m_service(std::move(service)), m_account(std::move(account)), m_label(std::move(label))
{
}

SecretItem::Contents SecretItem::read(bool allowInteraction) const
{
    const SecretStore::Lookup lookup = m_store.read(m_service, m_account, allowInteraction);
    if (lookup.status == SecretStore::itemNotFound)
        return {SecretStore::success, QString()};
    if (lookup.status != SecretStore::success)
        return {lookup.status, std::nullopt};
    if (!lookup.data || !QUtf8StringView(*lookup.data).isValidUtf8())
        return {SecretStore::success, std::nullopt};
    return {SecretStore::success, QString::fromUtf8(*lookup.data)};
}

int SecretItem::save(const QString &text) const
{
    return m_store.write(m_service, m_account, m_label, text.toUtf8());
}

int SecretItem::remove() const
{
    const int status = m_store.remove(m_service, m_account);
    return status == SecretStore::itemNotFound ? SecretStore::success : status;
}

/*
 * Turns the secret store's raw answers into the item's contract. A missing item reads as empty
 * text with success, and a store failure keeps its status with no text. Bytes that are absent or
 * not valid UTF-8 come back as success without text. Text is saved as UTF-8.
 */
#include "credentials/SecretItem.h"

#include "SecretWipe.h"

#include <QUtf8StringView>

using platform::SecretStore;

SecretItem::SecretItem(SecretStore &store, QString service, QString account, QString label)
    : m_store(store), m_service(std::move(service)), m_account(std::move(account)), m_label(std::move(label))
{
}

SecretItem::Contents SecretItem::read(bool allowInteraction) const
{
    SecretStore::Lookup lookup = m_store.read(m_service, m_account, allowInteraction);
    // Taken before the move below, which leaves lookup.data holding a moved-from value.
    const bool hasData = lookup.data.has_value();
    const SecretWipe::Wiped<QByteArray> data(std::move(lookup.data).value_or(QByteArray()));
    if (lookup.status == SecretStore::itemNotFound)
        return {SecretStore::success, QString()};
    if (lookup.status != SecretStore::success)
        return {lookup.status, std::nullopt};
    if (!hasData || !QUtf8StringView(data.get()).isValidUtf8())
        return {SecretStore::success, std::nullopt};
    return {SecretStore::success, QString::fromUtf8(data.get())};
}

int SecretItem::save(const QString &text) const
{
    const SecretWipe::Wiped<QByteArray> bytes(text.toUtf8());
    return m_store.write(m_service, m_account, m_label, bytes.get());
}

int SecretItem::remove() const
{
    const int status = m_store.remove(m_service, m_account);
    // Removing an item that is not there counts as success, so repeated removes agree.
    return status == SecretStore::itemNotFound ? SecretStore::success : status;
}

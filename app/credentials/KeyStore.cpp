/*
 * Gives the xAI API key item the program's result type. Each call forwards to the one SecretItem
 * built in the constructor, and any status other than success is turned by failure() into a
 * message for the user. A successful read without text means the stored data was missing or not
 * UTF-8, so the user is asked to enter the key again.
 */
#include "credentials/KeyStore.h"


using namespace Qt::StringLiterals;
using platform::SecretStore;

KeyStore::KeyStore(SecretStore &store, const QString &appId)
    : m_item(store, appId + u".xai"_s, u"personal-api-key"_s, u"Voxtrel xAI API key"_s)
{
}

Result<QString> KeyStore::read(bool allowInteraction) const
{
    const SecretItem::Contents contents = m_item.read(allowInteraction);
    if (contents.status != SecretStore::success)
        return failure(contents.status);
    if (!contents.text)
        return OndrelError{u"The keyring item couldn’t be read. Enter your API key again."_s};
    return *contents.text;
}

Result<void> KeyStore::save(const QString &key) const
{
    if (const int status = m_item.save(key); status != SecretStore::success)
        return failure(status);
    return {};
}

Result<void> KeyStore::deleteItem() const
{
    if (const int status = m_item.remove(); status != SecretStore::success)
        return failure(status);
    return {};
}

// Locked, refused and unavailable stores share one message that suggests unlocking or a key for
// this session only. The status number stays in the message, so these causes can still be told
// apart.
OndrelError KeyStore::failure(int status)
{
    const QString number = QString::number(status);
    switch (status) {
    case SecretStore::interactionNotAllowed:
    case SecretStore::authorizationFailed:
    case SecretStore::notAvailable:
        return {u"The keyring blocked access ("_s + number
                + u"). Choose Retry keyring access and unlock the keyring when asked, or enter a key and choose Use for this session."_s};
    case SecretStore::userCanceled:
        return {u"Keyring access was cancelled. Retry or use a key for this session."_s};
    default:
        return {u"Keyring error ("_s + number + u"). You can use your API key for this session."_s};
    }
}

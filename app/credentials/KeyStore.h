#pragma once

#include "Result.h"
#include "credentials/SecretItem.h"

#include <QString>

// The one secret-store item that keeps the user's xAI API key (service: the application
// identifier + ".xai", account "personal-api-key"), and the messages for what the store answers.
// Immutable, so reads may run on a worker thread.
class KeyStore
{
public:
    KeyStore(platform::SecretStore &store, const QString &appId);

    // The stored key, or the empty text when there is none. Without `allowInteraction` a locked
    // store is never unlocked and shows no prompt; the read fails instead.
    Result<QString> read(bool allowInteraction) const;
    Result<void> save(const QString &key) const;
    // Succeeds also when there is no item.
    Result<void> deleteItem() const;

private:
    static OndrelError failure(int status);

    SecretItem m_item;
};

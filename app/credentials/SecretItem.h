#pragma once

#include "SecretStore.h"

#include <QString>

#include <optional>

// One text item of the desktop's secret store, named by service and account. Immutable, so it
// may be used from any thread; every call blocks until the store answers.
class SecretItem
{
public:
    // What a read found: on success the text, which is empty when there is no item, or no text
    // when the stored data is missing or not UTF-8. Otherwise the store's status.
    struct Contents
    {
        int status = platform::SecretStore::success;
        std::optional<QString> text;
    };

    SecretItem(platform::SecretStore &store, QString service, QString account, QString label);

    Contents read(bool allowInteraction) const;
    // Replaces the stored text or creates the item; the store's status.
    int save(const QString &text) const;
    // Removes the item; success also when there is none.
    int remove() const;

private:
    platform::SecretStore &m_store;
    const QString m_service;
    const QString m_account;
    const QString m_label;
};

#pragma once

#include "SecretStore.h"

#include <chrono>

namespace platform {

// The freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC …) through libsecret. Items
// carry the attributes "service" and "account"; reads search the unlocked collections (a search in
// a locked one may raise the store's dialog) and count a locked one as possibly holding the item;
// new items go into the default collection. A prompt the user leaves unanswered for `promptLimit`
// is dismissed and counts as cancelled. Immutable, so one instance serves every thread.
class SecretServiceStore final : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds defaultPromptLimit = std::chrono::minutes(1);

    explicit SecretServiceStore(std::chrono::milliseconds promptLimit = defaultPromptLimit);

    Lookup read(const QString &service, const QString &account, bool allowInteraction) override;
    int write(const QString &service, const QString &account, const QString &label,
              const QByteArray &secret) override;
    int remove(const QString &service, const QString &account) override;

private:
    const std::chrono::milliseconds m_promptLimit;
};

}

#pragma once

#include "SecretStore.h"

#include <chrono>

namespace platform {

// The freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC …) through libsecret. Items
// carry the attributes "service" and "account"; reads search the unlocked collections (a search in
// a locked one may raise the store's dialog) and count a locked one as possibly holding the item;
// new items go into the default collection. The store's own calls give up after `callTimeout`
// (a local store answers in milliseconds; a wedged one would otherwise hold each call for D-Bus's
// 25 seconds); a prompt the user leaves unanswered for `promptLimit` is dismissed and counts as
// cancelled, and a store that then does not complete the dismissal within `callTimeout` is left
// behind: no call waits longer than `promptLimit` + `callTimeout` in all for a prompt. Immutable,
// so one instance serves every thread.
class SecretServiceStore final : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{3000};
    static constexpr std::chrono::milliseconds defaultPromptLimit = std::chrono::minutes(1);

    explicit SecretServiceStore(std::chrono::milliseconds callTimeout = defaultCallTimeout,
                                std::chrono::milliseconds promptLimit = defaultPromptLimit);

    Lookup read(const QString &service, const QString &account, bool allowInteraction) override;
    int write(const QString &service, const QString &account, const QString &label,
              const QByteArray &secret) override;
    int remove(const QString &service, const QString &account) override;

private:
    const std::chrono::milliseconds m_callTimeout;
    const std::chrono::milliseconds m_promptLimit;
};

}

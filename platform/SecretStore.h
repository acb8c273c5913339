#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The desktop's store of secrets: items named by a service and an account. Every operation
// blocks until the store answers and may run on any thread. Outcomes are status numbers in the
// Keychain's numbering, because the user-facing messages show them.
class SecretStore
{
public:
    static constexpr int success = 0;
    static constexpr int itemNotFound = -25300;
    static constexpr int interactionNotAllowed = -25308; // locked, and no prompt was allowed
    static constexpr int authorizationFailed = -25293;   // still locked after asking the user
    static constexpr int notAvailable = -25291;          // no secret store on the session bus
    static constexpr int userCanceled = -128;            // the user dismissed the unlock prompt
    static constexpr int internalError = -26276;         // any other failure of the store

    struct Lookup
    {
        int status = success;
        std::optional<QByteArray> data; // absent unless status is success; may still be absent then
    };

    virtual ~SecretStore() = default;

    // The item's secret. Without `allowInteraction` a locked item is never unlocked and no
    // prompt is shown: the read fails with interactionNotAllowed instead.
    virtual Lookup read(const QString &service, const QString &account, bool allowInteraction) = 0;
    // Replaces the item's secret, or creates the item with `label`. May ask the user to unlock.
    virtual int write(const QString &service, const QString &account, const QString &label,
                      const QByteArray &secret) = 0;
    // Removes the item; itemNotFound when there is none. May ask the user to unlock.
    virtual int remove(const QString &service, const QString &account) = 0;
};

}

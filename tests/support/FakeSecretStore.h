#pragma once

#include "SecretStore.h"

#include <QHash>

#include <condition_variable>
#include <mutex>

// A secret store in memory whose answers the test chooses. Usable from any thread.
class FakeSecretStore final : public platform::SecretStore
{
public:
    void setItem(const QString &service, const QString &account, const QByteArray &data);
    // Present without data, as a store may answer for an item it cannot hand out.
    void setItemWithoutData(const QString &service, const QString &account);
    std::optional<QByteArray> item(const QString &service, const QString &account) const;

    // On: the store keeps each written secret with its last byte changed.
    void setAltersWrittenData(bool alters);
    // A status other than success makes every later call of that kind fail with it.
    void setReadStatus(int status);
    void setWriteStatus(int status);
    void setRemoveStatus(int status);

    // While held, every call waits inside the store until the calls are released.
    void holdCalls();
    void releaseCalls();
    // Calls that have entered the store and not yet returned.
    int callsInProgress() const;
    // Waits up to `ms` until at least `count` calls are inside the store.
    bool waitForCallsInProgress(int count, int ms) const;

    // Operations called so far, of every kind.
    int callCount() const;
    // Whether the last read allowed interaction.
    bool lastReadAllowedInteraction() const;

    Lookup read(const QString &service, const QString &account, bool allowInteraction) override;
    int write(const QString &service, const QString &account, const QString &label, const QByteArray &secret) override;
    int remove(const QString &service, const QString &account) override;

private:
    class Call;

    static QString keyOf(const QString &service, const QString &account) { return service + u'\n' + account; }

    // Standard ones, which ThreadSanitizer sees through (Qt's wait releases its lock out of its sight).
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_callsChanged;
    bool m_holding = false;
    int m_inProgress = 0;
    QHash<QString, std::optional<QByteArray>> m_items;
    int m_readStatus = success;
    int m_writeStatus = success;
    int m_removeStatus = success;
    bool m_altersWrittenData = false;
    int m_calls = 0;
    bool m_lastReadAllowedInteraction = false;
};

/*
 * Keeps secrets in a hash keyed by service and account, with failure statuses per kind of call
 * that the test sets. Every operation runs inside a Call, which holds the store's mutex for the
 * whole operation, counts it, and blocks while calls are held; the test's setters and queries take
 * the same mutex briefly. A test can hold calls, wait until a number of them are inside, then
 * release them, all signalled through one condition variable.
 */
#include "FakeSecretStore.h"

#include <chrono>

// One operation inside the store, under its lock; waits while calls are held.
class FakeSecretStore::Call
{
public:
    explicit Call(FakeSecretStore &store) : m_store(store), m_lock(store.m_mutex)
    {
        ++m_store.m_calls;
        ++m_store.m_inProgress;
        // Wakes waitForCallsInProgress(), which waits for m_inProgress to reach its count.
        m_store.m_callsChanged.notify_all();
        // wait() releases the mutex while blocked, so further calls can enter and be counted and
        // releaseCalls() can take it; it relocks before the operation proceeds.
        m_store.m_callsChanged.wait(m_lock, [this] { return !m_store.m_holding; });
    }
    ~Call()
    {
        // The lock is still held here: m_lock is destroyed only after this body runs.
        --m_store.m_inProgress;
        m_store.m_callsChanged.notify_all();
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

private:
    FakeSecretStore &m_store;
    std::unique_lock<std::mutex> m_lock;
};

void FakeSecretStore::setItem(const QString &service, const QString &account, const QByteArray &data)
{
    std::unique_lock lock(m_mutex);
    m_items.insert(keyOf(service, account), data);
}

void FakeSecretStore::setItemWithoutData(const QString &service, const QString &account)
{
    std::unique_lock lock(m_mutex);
    m_items.insert(keyOf(service, account), std::nullopt);
}

std::optional<QByteArray> FakeSecretStore::item(const QString &service, const QString &account) const
{
    std::unique_lock lock(m_mutex);
    return m_items.value(keyOf(service, account));
}

void FakeSecretStore::setAltersWrittenData(bool alters)
{
    std::unique_lock lock(m_mutex);
    m_altersWrittenData = alters;
}

void FakeSecretStore::setReadStatus(int status)
{
    std::unique_lock lock(m_mutex);
    m_readStatus = status;
}

void FakeSecretStore::setWriteStatus(int status)
{
    std::unique_lock lock(m_mutex);
    m_writeStatus = status;
}

void FakeSecretStore::setRemoveStatus(int status)
{
    std::unique_lock lock(m_mutex);
    m_removeStatus = status;
}

void FakeSecretStore::holdCalls()
{
    std::unique_lock lock(m_mutex);
    m_holding = true;
}

void FakeSecretStore::releaseCalls()
{
    std::unique_lock lock(m_mutex);
    m_holding = false;
    m_callsChanged.notify_all();
}

int FakeSecretStore::callsInProgress() const
{
    std::unique_lock lock(m_mutex);
    return m_inProgress;
}

bool FakeSecretStore::waitForCallsInProgress(int count, int ms) const
{
    std::unique_lock lock(m_mutex);
    return m_callsChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_inProgress >= count; });
}

int FakeSecretStore::callCount() const
{
    std::unique_lock lock(m_mutex);
    return m_calls;
}

bool FakeSecretStore::lastReadAllowedInteraction() const
{
    std::unique_lock lock(m_mutex);
    return m_lastReadAllowedInteraction;
}

platform::SecretStore::Lookup FakeSecretStore::read(const QString &service, const QString &account, bool allowInteraction)
{
    const Call call(*this);
    // Recorded even when the read then fails.
    m_lastReadAllowedInteraction = allowInteraction;
    if (m_readStatus != success)
        return {m_readStatus, std::nullopt};
    // An item set without data is found and yields success with no bytes.
    const auto found = m_items.constFind(keyOf(service, account));
    if (found == m_items.cend())
        return {itemNotFound, std::nullopt};
    return {success, *found};
}

int FakeSecretStore::write(const QString &service, const QString &account, const QString &, const QByteArray &secret)
{
    const Call call(*this);
    if (m_writeStatus != success)
        return m_writeStatus;
    QByteArray kept = secret;
    // Flips the lowest bit of the last byte, so 'a' (0x61) is kept as '`' (0x60); an empty secret
    // is kept unchanged.
    if (m_altersWrittenData && !kept.isEmpty())
        kept.back() = char(kept.back() ^ 1);
    m_items.insert(keyOf(service, account), kept);
    return success;
}

int FakeSecretStore::remove(const QString &service, const QString &account)
{
    const Call call(*this);
    if (m_removeStatus != success)
        return m_removeStatus;
    // QHash::remove returns how many entries it removed, 0 or 1 here.
    return m_items.remove(keyOf(service, account)) ? success : itemNotFound;
}

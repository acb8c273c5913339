#include "FakeSecretStore.h"

void FakeSecretStore::setItem(const QString &service, const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    m_items.insert(keyOf(service, account), data);
}

void FakeSecretStore::setItemWithoutData(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    m_items.insert(keyOf(service, account), std::nullopt);
}

std::optional<QByteArray> FakeSecretStore::item(const QString &service, const QString &account) const
{
    QMutexLocker lock(&m_mutex);
    return m_items.value(keyOf(service, account));
}

void FakeSecretStore::setAltersWrittenData(bool alters)
{
    QMutexLocker lock(&m_mutex);
    m_altersWrittenData = alters;
}

void FakeSecretStore::setReadStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_readStatus = status;
}

void FakeSecretStore::setWriteStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_writeStatus = status;
}

void FakeSecretStore::setRemoveStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_removeStatus = status;
}

int FakeSecretStore::callCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

bool FakeSecretStore::lastReadAllowedInteraction() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastReadAllowedInteraction;
}

platform::SecretStore::Lookup FakeSecretStore::read(const QString &service, const QString &account, bool allowInteraction)
{
    QMutexLocker lock(&m_mutex);
    ++m_calls;
    m_lastReadAllowedInteraction = allowInteraction;
    if (m_readStatus != success)
        return {m_readStatus, std::nullopt};
    const auto found = m_items.constFind(keyOf(service, account));
    if (found == m_items.cend())
        return {itemNotFound, std::nullopt};
    return {success, *found};
}

int FakeSecretStore::write(const QString &service, const QString &account, const QString &, const QByteArray &secret)
{
    QMutexLocker lock(&m_mutex);
    ++m_calls;
    if (m_writeStatus != success)
        return m_writeStatus;
    QByteArray kept = secret;
    if (m_altersWrittenData && !kept.isEmpty())
        kept.back() = char(kept.back() ^ 1);
    m_items.insert(keyOf(service, account), kept);
    return success;
}

int FakeSecretStore::remove(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    ++m_calls;
    if (m_removeStatus != success)
        return m_removeStatus;
    return m_items.remove(keyOf(service, account)) ? success : itemNotFound;
}

#include "SilentSecretService.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {
const QString serviceName = u"org.freedesktop.secrets"_s;
}

SilentSecretService::SilentSecretService(QDBusConnection connection)
    : m_connection(std::move(connection))
{
    // Every path, so that no call ends in the bus library's own "unknown object" answer.
    m_serving = m_connection.isConnected()
                && m_connection.registerVirtualObject(u"/"_s, this, QDBusConnection::SubPath)
                && m_connection.registerService(serviceName);
}

SilentSecretService::~SilentSecretService()
{
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(u"/"_s, QDBusConnection::UnregisterTree);
}

QString SilentSecretService::introspect(const QString &) const
{
    return {};
}

bool SilentSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    if (message.type() == QDBusMessage::MethodCallMessage)
        ++m_calls;
    return true; // taken, and no reply will ever come
}

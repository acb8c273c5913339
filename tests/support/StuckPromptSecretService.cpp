/*
 * Plays a Secret Service whose login collection is locked and whose unlock prompt never completes.
 * Every method call under the service path is answered from a fixed table in handleMessage: the
 * service lists one collection, searches find nothing, and Unlock returns the single prompt path.
 * Prompt and Dismiss are acknowledged and counted, but no Completed signal is ever sent. Any other
 * call gets an UnknownMethod error, so every method call gets a reply.
 */
#include "StuckPromptSecretService.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
const QString serviceName = u"org.freedesktop.secrets"_s;
const QString servicePath = u"/org/freedesktop/secrets"_s;
const QString collectionPath = u"/org/freedesktop/secrets/collection/login"_s;
const QString promptPath = u"/org/freedesktop/secrets/prompt/stuck"_s;
const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;
const QString promptInterface = u"org.freedesktop.Secret.Prompt"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// Wraps the paths as QDBusObjectPath values, so the reply carries an object-path array rather than
// strings.
QVariant paths(const QStringList &objects)
{
    QList<QDBusObjectPath> list;
    for (const QString &object : objects)
        list.append(QDBusObjectPath(object));
    return QVariant::fromValue(list);
}

QVariantMap propertiesOf(const QString &path)
{
    if (path == servicePath)
        return {{u"Collections"_s, paths({collectionPath})}};
    if (path == collectionPath) {
        return {{u"Items"_s, paths({})},
                {u"Label"_s, u"Login"_s},
                {u"Locked"_s, true},
                {u"Created"_s, QVariant::fromValue(qulonglong(0))},
                {u"Modified"_s, QVariant::fromValue(qulonglong(0))}};
    }
    // Any other path, the prompt's included, has no properties.
    return {};
}
}

StuckPromptSecretService::StuckPromptSecretService(QDBusConnection connection)
    : m_connection(std::move(connection))
{
    // SubPath makes this one object answer for every path under the service path, including the
    // collection and the prompt.
    m_serving = m_connection.isConnected()
                && m_connection.registerVirtualObject(u"/org/freedesktop/secrets"_s, this, QDBusConnection::SubPath)
                && m_connection.registerService(serviceName);
}

StuckPromptSecretService::~StuckPromptSecretService()
{
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(u"/org/freedesktop/secrets"_s, QDBusConnection::UnregisterTree);
}

QString StuckPromptSecretService::introspect(const QString &) const
{
    return {};
}

bool StuckPromptSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Calls are dispatched on interface plus member, such as
    // "org.freedesktop.Secret.Prompt.Prompt", together with the object path.
    const QString call = message.interface() + u'.' + message.member();
    const QString path = message.path();
    QDBusMessage reply;
    // GetAll ignores the interface it is asked about and answers by path alone.
    if (call == propertiesInterface + u".GetAll"_s) {
        reply = message.createReply(QVariant(propertiesOf(path)));
    } else if (path == servicePath && call == serviceInterface + u".SearchItems"_s) {
        reply = message.createReply(QVariantList{paths({}), paths({})});
    } else if (path == servicePath && call == serviceInterface + u".ReadAlias"_s) {
        reply = message.createReply(QVariant::fromValue(QDBusObjectPath(collectionPath)));
    } else if (path == servicePath && call == serviceInterface + u".Unlock"_s) {
        // Nothing is unlocked and the prompt path is returned, so the client has to go through a
        // prompt that never finishes.
        reply = message.createReply(QVariantList{paths({}), QVariant::fromValue(QDBusObjectPath(promptPath))});
    } else if (path == promptPath && call == promptInterface + u".Prompt"_s) {
        ++m_prompts;
        // An empty reply acknowledges the prompt; with no Completed signal to follow, the client
        // keeps waiting.
        reply = message.createReply();
    } else if (path == promptPath && call == promptInterface + u".Dismiss"_s) {
        ++m_dismissals;
        reply = message.createReply();
    } else {
        reply = message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, call);
    }
    connection.send(reply);
    return true;
}

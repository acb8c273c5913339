/*
 * A client that queries the accessibility tree of other programs over its own D-Bus connection to
 * the accessibility bus. Each query is one blocking method call with a 5000 ms timeout. A failed,
 * mistyped or empty reply turns into an empty list, an empty string or false, so a walk simply
 * stops at objects that do not answer. applications() starts at the registry root, and find() and
 * descendants() recurse through children(), which costs one call per visited object.
 */
#include "AtSpiClient.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const QString accessible = u"org.a11y.atspi.Accessible"_s;
const QString actionInterface = u"org.a11y.atspi.Action"_s;

// Parses an array of (service, object path) structures, the form AT-SPI uses for object
// references. The fields are read in that order to match the wire layout.
QList<AtSpiClient::Node> references(const QVariant &value)
{
    QList<AtSpiClient::Node> nodes;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtSpiClient::Node node;
        argument.beginStructure();
        argument >> node.service >> node.path;
        argument.endStructure();
        nodes.append(node);
    }
    argument.endArray();
    return nodes;
}
}

// A fresh UUID in the connection name keeps several clients in one process from sharing or
// replacing each other's named connection. The destructor disconnects by that same name.
AtSpiClient::AtSpiClient(const QString &address)
    : m_bus(QDBusConnection::connectToBus(address, u"atspi-client-"_s + QUuid::createUuid().toString()))
{
}

AtSpiClient::~AtSpiClient()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool AtSpiClient::isConnected() const
{
    return m_bus.isConnected();
}

// Asks the launcher on the session bus. An invalid reply, whether from no launcher or a timeout,
// yields an empty address.
QString AtSpiClient::busAddress(const QDBusConnection &sessionBus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s,
                                                       u"GetAddress"_s);
    const QDBusReply<QString> reply = sessionBus.call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : QString();
}

QList<AtSpiClient::Node> AtSpiClient::applications() const
{
    // The children of the registry's root object are the registered applications.
    return children({u"org.a11y.atspi.Registry"_s, QDBusObjectPath(u"/org/a11y/atspi/accessible/root"_s)});
}

QList<AtSpiClient::Node> AtSpiClient::children(const Node &node) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path.path(), accessible, u"GetChildren"_s), QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return references(reply.arguments().constFirst());
}

QString AtSpiClient::name(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path.path(),
                                                       u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << accessible << u"Name"_s;
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

QString AtSpiClient::roleName(const Node &node) const
{
    const QDBusReply<QString> reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path.path(), accessible, u"GetRoleName"_s), QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : QString();
}

// GetState answers with an array of 32-bit words in which state n is bit n % 32 of word n / 32.
// For example, showing (25) is bit 25 of word 0, and a state of 40 would be bit 8 of word 1. A
// reply too short for that word counts as not set.
bool AtSpiClient::has(const Node &node, State state) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path.path(), accessible, u"GetState"_s), QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    const int word = int(state) / 32;
    return word < words.size() && (words.at(word) & (1u << (int(state) % 32)));
}

// Each entry is a (name, description, key binding) triple. Only the names are kept, in reply
// order, because DoAction addresses an action by its position in this list.
QStringList AtSpiClient::actions(const Node &node) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path.path(), actionInterface, u"GetActions"_s), QDBus::Block,
        5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QStringList names;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keyBinding;
        argument.beginStructure();
        argument >> name >> description >> keyBinding;
        argument.endStructure();
        names.append(name);
    }
    argument.endArray();
    return names;
}

// The index of the first action with this name is looked up first. An unknown name returns false
// without calling DoAction.
bool AtSpiClient::doAction(const Node &node, const QString &action) const
{
    const qsizetype index = actions(node).indexOf(action);
    if (index < 0)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path.path(), actionInterface, u"DoAction"_s);
    call << int(index);
    const QDBusReply<bool> reply = m_bus.call(call, QDBus::Block, 5000);
    return reply.isValid() && reply.value();
}

// Depth-first in preorder, stopping at the first match, so children are only fetched for objects
// visited before that.
std::optional<AtSpiClient::Node> AtSpiClient::find(const Node &root, const std::function<bool(const Node &)> &match) const
{
    if (match(root))
        return root;
    for (const Node &child : children(root)) {
        if (std::optional<Node> found = find(child, match))
            return found;
    }
    return std::nullopt;
}

// Preorder: each object comes before its children, and the children keep the order GetChildren
// gave.
QList<AtSpiClient::Node> AtSpiClient::descendants(const Node &root) const
{
    QList<Node> all{root};
    for (const Node &child : children(root))
        all += descendants(child);
    return all;
}

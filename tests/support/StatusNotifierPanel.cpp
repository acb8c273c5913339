/*
 * Acts as a panel reading a tray item over D-Bus. Every query goes through call(), which sends an
 * asynchronous message and pumps the event loop until the reply arrives, so an item served on this
 * same thread can still answer. property() reads one StatusNotifierItem property, and the pixmap,
 * tooltip and menu readers unpack its structured value by hand with QDBusArgument. click() looks
 * the label up in a freshly read layout and sends the menu event without waiting for a reply.
 */
#include "StatusNotifierPanel.h"

#include "TestSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QDebug>

using namespace Qt::StringLiterals;

namespace {
// Reads one dbusmenu layout node: an id, a property map and a list of child nodes. When a list is
// given, each direct child is appended as well, read without its own children, so only one level
// comes back.
StatusNotifierPanel::MenuItem menuItem(const QDBusArgument &argument, QList<StatusNotifierPanel::MenuItem> *children)
{
    StatusNotifierPanel::MenuItem item;
    QVariantMap properties;
    QVariantList nested;
    argument.beginStructure();
    argument >> item.id >> properties >> nested;
    argument.endStructure();
    item.label = properties.value(u"label"_s).toString();
    item.type = properties.value(u"type"_s).toString();
    // A node without an enabled property counts as enabled.
    item.enabled = properties.value(u"enabled"_s, true).toBool();
    item.shortcut = properties.value(u"shortcut"_s);
    if (children) {
        for (const QVariant &child : nested)
            children->append(menuItem(child.value<QDBusArgument>(), nullptr));
    }
    return item;
}
}

StatusNotifierPanel::StatusNotifierPanel(const QDBusConnection &connection, const QString &service, const QString &path)
    : m_connection(connection), m_service(service), m_path(path)
{
}

QVariant StatusNotifierPanel::call(const QString &path, const QString &interface, const QString &method,
                                   const QVariantList &arguments, int replyArgument)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(m_connection.asyncCall(message));
    // A wait that fails and an error reply both give a warning and an invalid value.
    if (!processEventsUntil([&] { return watcher.isFinished(); }) || watcher.isError()) {
        qWarning() << "call failed" << m_service << path << method << arguments << watcher.error();
        return {};
    }
    // An index past the reply's last argument gives an invalid QVariant.
    return watcher.reply().arguments().value(replyArgument);
}

QVariant StatusNotifierPanel::property(const QString &name)
{
    // Properties.Get answers with the value wrapped in a QDBusVariant, which is unwrapped here.
    return call(m_path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {u"org.kde.StatusNotifierItem"_s, name})
        .value<QDBusVariant>()
        .variant();
}

QList<StatusNotifierPanel::Pixmap> StatusNotifierPanel::pixmaps(const QDBusArgument &argument)
{
    QList<Pixmap> result;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.argb;
        argument.endStructure();
        result.append(pixmap);
    }
    argument.endArray();
    return result;
}

QList<StatusNotifierPanel::Pixmap> StatusNotifierPanel::iconPixmaps()
{
    return pixmaps(property(u"IconPixmap"_s).value<QDBusArgument>());
}

QString StatusNotifierPanel::toolTipTitle()
{
    const QDBusArgument toolTip = property(u"ToolTip"_s).value<QDBusArgument>();
    QString iconName, title, description;
    toolTip.beginStructure();
    toolTip >> iconName;
    // The tooltip's pixmap array sits between the icon name and the title, so it must be read
    // past; its contents are dropped.
    pixmaps(toolTip);
    toolTip >> title >> description;
    toolTip.endStructure();
    return title;
}

QString StatusNotifierPanel::menuPath()
{
    return property(u"Menu"_s).value<QDBusObjectPath>().path();
}

QList<StatusNotifierPanel::MenuItem> StatusNotifierPanel::menuItems()
{
    // Asks for the layout from root id 0 at unlimited depth (-1) with no property filter; the
    // layout is reply argument 1, after the revision.
    const QVariant layout = call(menuPath(), u"com.canonical.dbusmenu"_s, u"GetLayout"_s, {0, -1, QStringList()}, 1);
    if (!layout.isValid())
        return {};
    QList<MenuItem> items;
    menuItem(layout.value<QDBusArgument>(), &items);
    return items;
}

bool StatusNotifierPanel::activate()
{
    QDBusMessage message =
            QDBusMessage::createMethodCall(m_service, m_path, u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
    message.setArguments({0, 0});
    QDBusPendingCallWatcher watcher(m_connection.asyncCall(message));
    return processEventsUntil([&] { return watcher.isFinished(); }) && !watcher.isError();
}

bool StatusNotifierPanel::click(const QString &label)
{
    const QList<MenuItem> items = menuItems();
    const auto item = std::find_if(items.begin(), items.end(), [&](const MenuItem &entry) { return entry.label == label; });
    if (item == items.end())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, menuPath(), u"com.canonical.dbusmenu"_s, u"Event"_s);
    // The event carries the item's id, the event name, an empty variant as data, and a timestamp
    // in seconds.
    message.setArguments({item->id, u"clicked"_s, QVariant::fromValue(QDBusVariant(QString())),
                          uint(QDateTime::currentSecsSinceEpoch())});
    return m_connection.send(message);
}

#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

class QDBusArgument;

// The desktop panel's side of a StatusNotifierItem on a test bus: reads the item's properties and
// its menu (com.canonical.dbusmenu) and clicks menu entries, as a panel does. Each call runs the
// event loop while it waits, because the item may answer on this very thread.
class StatusNotifierPanel
{
public:
    struct Pixmap
    {
        int width = 0;
        int height = 0;
        QByteArray argb; // network byte order
    };

    struct MenuItem
    {
        int id = 0;
        QString label;
        QString type;
        bool enabled = true;
        QVariant shortcut;
    };

    // `connection` is the panel's own connection to the bus the item is on.
    StatusNotifierPanel(const QDBusConnection &connection, const QString &service, const QString &path);

    // The value of a property of org.kde.StatusNotifierItem; invalid when the call failed.
    QVariant property(const QString &name);
    QList<Pixmap> iconPixmaps();
    // The tooltip's title, which is where Qt puts the whole tooltip.
    QString toolTipTitle();
    // The entries of the top-level menu, in order; empty when the call failed.
    QList<MenuItem> menuItems();
    // Clicks the entry with this label; false when the menu has none. Does not wait for the item's
    // answer: what the click opens (a modal alert) may hold it back.
    bool click(const QString &label);
    // A primary click on the item itself, as the panel reports it; false when the call failed.
    bool activate();

    static QList<Pixmap> pixmaps(const QDBusArgument &argument);

private:
    QVariant call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
                  int replyArgument = 0);
    QString menuPath();

    QDBusConnection m_connection;
    QString m_service;
    QString m_path;
};

#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A screen reader's view of the desktop: the accessibility bus (AT-SPI) read from outside the
// programs on it, as Orca reads it. Blocking calls; for a test thread.
class AtSpiClient
{
public:
    // An object of the accessibility tree: the bus name of its program and its object path.
    struct Node
    {
        QString service;
        QDBusObjectPath path;
        bool operator==(const Node &) const = default;
    };

    // The AT-SPI states a test asks about (AtspiStateType).
    enum State {
        checked = 4,
        enabled = 8,
        selected = 23,
        showing = 25,
    };

    // `address`: the accessibility bus's, which the session bus's org.a11y.Bus tells.
    explicit AtSpiClient(const QString &address);
    ~AtSpiClient();

    bool isConnected() const;
    // The accessibility bus's address as the launcher on `sessionBus` tells it; empty without one.
    static QString busAddress(const QDBusConnection &sessionBus);

    // The programs registered with the desktop's registry.
    QList<Node> applications() const;
    QList<Node> children(const Node &node) const;
    QString name(const Node &node) const;
    QString roleName(const Node &node) const; // "push button", "radio button" …
    bool has(const Node &node, State state) const;
    QStringList actions(const Node &node) const;
    // Runs the named action; false when the object has none of that name or it failed.
    bool doAction(const Node &node, const QString &action) const;

    // The first object under `root` (depth first, `root` included) for which `match` holds.
    std::optional<Node> find(const Node &root, const std::function<bool(const Node &)> &match) const;
    // Every object under `root`, `root` first.
    QList<Node> descendants(const Node &root) const;

private:
    QDBusConnection m_bus;
};

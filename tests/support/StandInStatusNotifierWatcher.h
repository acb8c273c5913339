#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

// Stands in for the desktop's StatusNotifierWatcher on a test bus: it says a host is there, so
// Qt shows its tray icon as a StatusNotifierItem, and remembers where each item registered. It
// answers on a thread of its own, because Qt asks it with blocking calls from the GUI thread.
class StandInStatusNotifierWatcher
{
public:
    struct Item
    {
        QString service; // the item's bus name
        QString path;    // its object path
    };

    explicit StandInStatusNotifierWatcher(const QString &busAddress);
    ~StandInStatusNotifierWatcher();
    StandInStatusNotifierWatcher(const StandInStatusNotifierWatcher &) = delete;
    StandInStatusNotifierWatcher &operator=(const StandInStatusNotifierWatcher &) = delete;

    // Whether it owns the watcher's name on the bus.
    bool isRunning() const { return m_running; }
    QList<Item> items() const;

private:
    class BusObject;
    friend class BusObject;
    void add(const Item &item);

    QThread m_thread;
    BusObject *m_object = nullptr;
    bool m_running = false;
    mutable QMutex m_mutex;
    QList<Item> m_items;
};

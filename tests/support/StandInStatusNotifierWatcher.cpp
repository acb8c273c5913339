/*
 * Runs a StatusNotifierWatcher on a thread of its own. The constructor moves a bus object onto
 * that thread, starts the thread and blocks until the object has joined the bus and claimed the
 * watcher's name. Registrations arrive on that thread and are appended to a mutex-guarded list,
 * which items() copies for the test's thread. The destructor disconnects on the same thread before
 * the thread quits, and the thread's finished signal deletes the object.
 */
#include "StandInStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutexLocker>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
const QString watcherName = u"org.kde.StatusNotifierWatcher"_s;
}

// The org.kde.StatusNotifierWatcher object itself; lives on the watcher's thread.
class StandInStatusNotifierWatcher::BusObject final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    BusObject(StandInStatusNotifierWatcher &owner, QString connectionName)
        : m_owner(owner), m_connectionName(std::move(connectionName))
    {
    }

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const
    {
        QStringList services;
        // Each entry is the bus name followed directly by the object path, the same form the
        // registration signal carries.
        for (const Item &item : m_owner.items())
            services.append(item.service + item.path);
        return services;
    }

public Q_SLOTS:
    // Called on the watcher's thread: joins the bus and takes the watcher's name.
    bool start(const QString &busAddress)
    {
        // The connection name includes the bus address, so watchers on different buses get
        // separate connections, and stop() closes this one by that name.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
        return bus.registerObject(u"/StatusNotifierWatcher"_s, this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                      QDBusConnection::ExportAllSignals) &&
               bus.registerService(watcherName);
    }
    void stop() { QDBusConnection::disconnectFromBus(m_connectionName); }

    // An item names either its bus name or, on the caller's connection, its object path.
    void RegisterStatusNotifierItem(const QString &serviceOrPath) // NOLINT(readability-identifier-naming)
    {
        // A leading slash marks an object path, whose owner is the sender of this call; anything
        // else is a bus name served at the default item path. For example, "/tray/1" sent from
        // :1.5 is recorded as :1.5 with /tray/1.
        const bool isPath = serviceOrPath.startsWith(u'/');
        const Item item{isPath ? message().service() : serviceOrPath, isPath ? serviceOrPath : u"/StatusNotifierItem"_s};
        m_owner.add(item);
        Q_EMIT StatusNotifierItemRegistered(item.service + item.path);
    }
    // Hosts need no bookkeeping, since IsStatusNotifierHostRegistered always answers true.
    void RegisterStatusNotifierHost(const QString &) {} // NOLINT(readability-identifier-naming)

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service); // NOLINT(readability-identifier-naming)
    void StatusNotifierItemUnregistered(const QString &service); // NOLINT(readability-identifier-naming)
    void StatusNotifierHostRegistered(); // NOLINT(readability-identifier-naming)

private:
    StandInStatusNotifierWatcher &m_owner;
    const QString m_connectionName;
};

StandInStatusNotifierWatcher::StandInStatusNotifierWatcher(const QString &busAddress)
{
    // The object is created here and moved before the thread starts, so its slots run on the
    // watcher's thread.
    m_object = new BusObject(*this, u"status-notifier-watcher@"_s + busAddress);
    m_object->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_object, &QObject::deleteLater);
    m_thread.start();
    // The blocking call waits for start() to finish on the watcher's thread, so m_running is set
    // before the constructor returns.
    QMetaObject::invokeMethod(m_object, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, m_running),
                              Q_ARG(QString, busAddress));
}

StandInStatusNotifierWatcher::~StandInStatusNotifierWatcher()
{
    // The disconnect runs on the watcher's thread while the object still exists; quit() follows,
    // and the object is deleted as the thread finishes.
    QMetaObject::invokeMethod(m_object, "stop", Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QList<StandInStatusNotifierWatcher::Item> StandInStatusNotifierWatcher::items() const
{
    QMutexLocker locker(&m_mutex);
    return m_items;
}

void StandInStatusNotifierWatcher::add(const Item &item)
{
    QMutexLocker locker(&m_mutex);
    m_items.append(item);
}

#include "StandInStatusNotifierWatcher.moc"

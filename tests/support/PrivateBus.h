#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// A D-Bus daemon of the test's own, listening on a socket in a throw-away folder and activating
// nothing; stopped when the object goes. Stands in for the session or the system bus. Needs no
// application object, so a test may start it before making one.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }
    // The throw-away folder of its socket, removed when the object goes.
    QString folder() const { return m_folder.path(); }
    // A connection to the bus under `name`: each name is its own connection, the same name the
    // same one. All are closed when the bus stops.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_folder;
    pid_t m_pid = 0;
    QString m_address;
    QStringList m_connections;
};

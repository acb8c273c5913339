#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A GNOME Keyring of the test's own on a bus the test names (such as a PrivateBus): its login
// collection is created unlocked, in a throw-away home, and the daemon is stopped when the object
// goes. For a whole program that must meet exactly one Secret Service on its session bus.
class PrivateKeyring
{
public:
    explicit PrivateKeyring(const QString &busAddress);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // The Secret Service answers on the bus with an unlocked default collection.
    bool isReady() const { return m_ready; }
    // The keyring's throw-away home, removed when the object goes.
    QString folder() const { return m_home.path(); }

private:
    bool answers() const;

    QString m_busAddress;
    QTemporaryDir m_home;
    QProcess m_daemon;
    bool m_ready = false;
};

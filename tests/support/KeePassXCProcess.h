#pragma once

#include "PrivateBus.h"

#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A KeePassXC of a test's own as the Secret Service: a database made with keepassxc-cli in a
// throw-away folder, exposed to the Secret Service, opened at start, on the private session bus
// the caller gives (so it never competes with the GNOME Keyring of the other tests) and on the X
// display the caller names. A fresh one per test keeps KeePassXC's dialogs from leaking state. Its confirmation of each program's access is off, so a new process reads its
// own items without a dialog; everything else is KeePassXC's default, "unlock the database before
// a search" included. Stopped when the object goes.
class KeePassXCProcess
{
public:
    KeePassXCProcess(const QString &display, PrivateBus &bus);
    ~KeePassXCProcess();
    KeePassXCProcess(const KeePassXCProcess &) = delete;
    KeePassXCProcess &operator=(const KeePassXCProcess &) = delete;

    // Empty once it serves the database's collection, else what went wrong.
    QString problem() const { return m_problem; }
    // The label of the database's collection.
    static QString databaseName();

    // Lock and unlock the database through KeePassXC's own interface, which shows no dialog.
    // Each returns an empty text once the collection reports the new state (and, after unlocking,
    // shows as many items as before the lock), else what went wrong.
    QString lockDatabase();
    QString unlockDatabase();
    // Whether the collection reads as locked; `problem`, when given, says why it could not tell.
    bool isLocked(QString *problem = nullptr);

    // The labels of the items with these attributes, asked on KeePassXC's own bus (so they are
    // KeePassXC's whatever bus the test's process uses). Only while unlocked: searching a locked
    // database raises its unlock dialog.
    QStringList itemLabels(const QString &service, const QString &account);

private:
    bool makeDatabase();
    bool writeConfiguration();
    void start(const QString &display);
    QString waitForLockState(bool locked);
    qsizetype itemCount();
    // The database's collection, found through the "default" alias once.
    QString collection(QString *problem = nullptr);
    QDBusMessage call(const QString &destination, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments);
    QString callMainWindow(const QString &method, const QVariantList &arguments);

    QTemporaryDir m_folder;
    PrivateBus &m_bus;
    QProcess m_process;
    QString m_password;
    QString m_problem;
    qsizetype m_itemsBeforeLock = 0;
    QString m_collection;
};

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// The stand-in portal's RemoteDesktop interface (version 1 or 2) and Clipboard interface
// (version 1), as their published descriptions have them: CreateSession, SelectDevices (with
// persist_mode and restore_token from version 2), Start, NotifyKeyboardKeysym; RequestClipboard,
// SetSelection, SelectionWrite, SelectionWriteDone and the SelectionTransfer and
// SelectionOwnerChanged signals. Start "shows the consent dialog" unless a restore token it gave
// out is offered, and answers as the test told it. Its control members: Consent, ClipboardConsent,
// Revoke, FailKeysym, Paste, TakeSelection, Keysyms and Status' remote-desktop counters.
class StandInRemoteDesktop
{
public:
    StandInRemoteDesktop(QDBusConnection bus, uint version, uint clipboardVersion);

    static QString interfaceName();
    static QString clipboardInterfaceName();
    // The version of one of its interfaces, 0 when it does not offer it.
    uint versionOf(const QString &interface) const;

    // Each answers whether the message was one of its own, and then has answered it.
    bool handle(const QDBusMessage &message);
    bool control(const QDBusMessage &message);
    bool closeSession(const QDBusMessage &message);
    void addStatus(QVariantMap &status) const;

private:
    struct Session
    {
        QString owner;
        bool devicesSelected = false;
        bool started = false;
        bool clipboardRequested = false;
        bool clipboardEnabled = false;
        uint persistMode = 0;
        QString restoreToken;
    };
    struct Transfer
    {
        QString session;
        int readEnd = -1;
        QByteArray text;
        bool written = false;
        bool done = false;
        bool success = false;
    };

    bool createSession(const QDBusMessage &message);
    bool selectDevices(const QDBusMessage &message);
    bool start(const QDBusMessage &message);
    bool notifyKeysym(const QDBusMessage &message);
    bool requestClipboard(const QDBusMessage &message);
    bool setSelection(const QDBusMessage &message);
    bool selectionWrite(const QDBusMessage &message);
    bool selectionWriteDone(const QDBusMessage &message);
    Session *sessionOf(const QDBusMessage &message);
    void readTransfer(uint serial);

    QDBusConnection m_bus;
    const uint m_version;
    const uint m_clipboardVersion;
    QHash<QString, Session> m_sessions; // by path
    QSet<QString> m_validTokens;
    QHash<uint, Transfer> m_transfers; // by serial
    uint m_consent = 0;
    bool m_clipboardConsent = true;
    int m_failKeysymAt = -1;     // this many more calls succeed, then one fails; -1: none
    QStringList m_keysyms;       // "+ffe3" pressed, "-ffe3" released, in order
    QSet<int> m_held;
    int m_creates = 0;
    int m_starts = 0;
    int m_dialogs = 0;
    int m_closes = 0;
    uint m_nextSerial = 1;
    uint m_nextToken = 1;
    QStringList m_selectionTypes;
    QString m_selectionOwner; // session path
};

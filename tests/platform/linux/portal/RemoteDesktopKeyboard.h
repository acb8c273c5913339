#pragma once

#include "SystemClock.h"

#include <QDBusConnection>
#include <QString>

// Keys typed through the desktop portal's RemoteDesktop interface, which the compositor handles
// like a keyboard's: how a test presses a chord on a desktop without a virtual keyboard (KWin).
// Its session lives on a connection of its own and ends with the object.
class RemoteDesktopKeyboard
{
public:
    explicit RemoteDesktopKeyboard(QDBusConnection bus);
    ~RemoteDesktopKeyboard();

    // Creates the session, asks for a keyboard and starts it; false when the desktop refused.
    bool start();
    // One keysym going down or up.
    bool key(quint32 keysym, bool pressed);

private:
    bool request(const QString &method, const QList<QVariant> &arguments, QVariantMap *results = nullptr);

    QDBusConnection m_bus;
    SystemClock m_clock;
    QString m_session;
};

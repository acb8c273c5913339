#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

// The stand-in desktop portal (tests/peers/StandInPortal.cpp) as a process on a test bus, with
// its control interface: started, stopped and started again as a test needs.
class StandInPortalProcess
{
public:
    // `control` is a connection to the bus of its own, for the test's calls.
    StandInPortalProcess(QString busAddress, QDBusConnection control);
    ~StandInPortalProcess();
    StandInPortalProcess(const StandInPortalProcess &) = delete;
    StandInPortalProcess &operator=(const StandInPortalProcess &) = delete;

    // Starts it with the program's `options` and waits until it owns the portal's name.
    bool start(const QStringList &options = {});
    // Ends it and waits until the portal's name is gone.
    bool stop();

    // Calls a method of the control interface; false on an error answer.
    bool control(const QString &member, const QList<QVariant> &arguments = {});
    // The first value a control method answers with; invalid on an error answer.
    QVariant ask(const QString &member, const QList<QVariant> &arguments = {});
    // Its counters: sessions (open now), creates, binds, closes, lastPreferred, appIdAtCreate,
    // and those of its RemoteDesktop and Clipboard (tests/peers/StandInRemoteDesktop.cpp).
    QVariantMap status();

private:
    bool nameIsOwned() const;

    QString m_busAddress;
    QDBusConnection m_control;
    QProcess m_process;
};

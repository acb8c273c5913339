#pragma once

#include "ProgramInstances.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantList>

#include <memory>

class QObject;

namespace platform {

// The running copy owns the application id as its name on the session bus and answers
// org.freedesktop.Application's Activate and ActivateAction; a later start finds it by that name. Without a bus
// nothing is found and nothing is offered.
class SessionBusInstances final : public ProgramInstances
{
public:
    explicit SessionBusInstances(QString applicationId, QDBusConnection bus = QDBusConnection::sessionBus());
    ~SessionBusInstances() override;

    bool activateRunningCopy() override;
    void acceptActivations(ActivationHandler activate, ActionHandler runAction) override;

    // The object path that belongs to a bus name (ApplicationBus::objectPath).
    static QString objectPath(const QString &applicationId);
    // The token the desktop started this process with, read before the toolkit takes it out of
    // the environment; empty when there was none.
    static QString launchToken();

private:
    // Sends one org.freedesktop.Application call with this start's platform data last.
    bool callRunningCopy(const QString &method, QVariantList arguments);

    const QString m_applicationId;
    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_exported;
};

}

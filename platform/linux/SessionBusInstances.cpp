#include "SessionBusInstances.h"

#include "ApplicationActivationAdaptor.h"
#include "ApplicationBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
QString &startToken()
{
    static QString token;
    return token;
}

// Runs before main(): the X11 platform plugin removes DESKTOP_STARTUP_ID from the environment
// when the application object is made, and a second start must still hand it on.
void readLaunchToken()
{
    startToken() = QString::fromStdString(ApplicationBus::activationTokenFromEnvironment());
}
}
Q_CONSTRUCTOR_FUNCTION(readLaunchToken)

SessionBusInstances::SessionBusInstances(QString applicationId, QDBusConnection bus)
    : m_applicationId(std::move(applicationId)), m_bus(std::move(bus))
{
}

SessionBusInstances::~SessionBusInstances()
{
    if (!m_exported)
        return;
    m_bus.unregisterService(m_applicationId);
    m_bus.unregisterObject(objectPath(m_applicationId));
}

QString SessionBusInstances::objectPath(const QString &applicationId)
{
    return QString::fromStdString(ApplicationBus::objectPath(applicationId.toStdString()));
}

QString SessionBusInstances::launchToken()
{
    return startToken();
}

bool SessionBusInstances::activateRunningCopy()
{
    return callRunningCopy(u"Activate"_s, {});
}

bool SessionBusInstances::callRunningCopy(const QString &method, QVariantList arguments)
{
    if (!m_bus.isConnected())
        return false;
    QDBusConnectionInterface *daemon = m_bus.interface();
    const QDBusReply<QString> owner = daemon->serviceOwner(m_applicationId);
    if (!owner.isValid() || owner.value() == m_bus.baseService())
        return false;

    QVariantMap platformData;
    if (const QString token = launchToken(); !token.isEmpty()) {
        platformData.insert(u"activation-token"_s, token);
        platformData.insert(u"desktop-startup-id"_s, token);
    }
    arguments.append(platformData);
    QDBusMessage call = QDBusMessage::createMethodCall(owner.value(), objectPath(m_applicationId),
                                                       QString::fromLatin1(ApplicationActivationAdaptor::interfaceName),
                                                       method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    // No reply is awaited, so a copy that hangs cannot hold this start up. The bus handles one
    // connection's messages in order: once it has answered the next question, the request
    // has been handed to the running copy and this process may end.
    m_bus.send(call);
    (void)daemon->serviceOwner(m_applicationId);
    return true;
}

void SessionBusInstances::acceptActivations(ActivationHandler activate, ActionHandler runAction)
{
    if (m_exported || !m_bus.isConnected())
        return;
    auto exported = std::make_unique<QObject>();
    new ApplicationActivationAdaptor(exported.get(), std::move(activate), std::move(runAction));
    // The object first, so that whoever finds the name also finds the object.
    if (!m_bus.registerObject(objectPath(m_applicationId), exported.get(), QDBusConnection::ExportAdaptors))
        return;
    m_exported = std::move(exported);
    m_bus.registerService(m_applicationId);
}

}

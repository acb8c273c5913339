#include "ApplicationActivationAdaptor.h"

using namespace Qt::StringLiterals;

namespace platform {

ApplicationActivationAdaptor::ApplicationActivationAdaptor(QObject *object, ProgramInstances::ActivationHandler handler)
    : QDBusAbstractAdaptor(object), m_handler(std::move(handler))
{
}

QString ApplicationActivationAdaptor::activationToken(const QVariantMap &platformData)
{
    for (const QString &key : {u"activation-token"_s, u"desktop-startup-id"_s}) {
        const QString token = platformData.value(key).toString();
        if (!token.isEmpty())
            return token;
    }
    return {};
}

void ApplicationActivationAdaptor::Activate(const QVariantMap &platformData)
{
    m_handler(activationToken(platformData));
}

}

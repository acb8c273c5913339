/*
 * Turns the bus's Activate and ActivateAction calls into calls of the two handlers given at
 * construction; Activate first reduces the platform data to one checked token, so its handler sees
 * either that token or an empty string.
 */
#include "ApplicationActivationAdaptor.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
bool isWellFormedToken(const QString &token)
{
    return token.size() <= ApplicationActivationAdaptor::maximumTokenLength
           && std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; });
}
}

ApplicationActivationAdaptor::ApplicationActivationAdaptor(QObject *object, ProgramInstances::ActivationHandler activate,
                                                           ProgramInstances::ActionHandler runAction)
    : QDBusAbstractAdaptor(object), m_activate(std::move(activate)), m_runAction(std::move(runAction))
{
}

QString ApplicationActivationAdaptor::activationToken(const QVariantMap &platformData)
{
    // The list order sets precedence: "activation-token" wins when both keys are present, and a
    // value that fails the check does not end the search, so the next key is still tried.
    for (const QString &key : {u"activation-token"_s, u"desktop-startup-id"_s}) {
        const QString token = platformData.value(key).toString();
        if (!token.isEmpty() && isWellFormedToken(token))
            return token;
    }
    return {};
}

void ApplicationActivationAdaptor::Activate(const QVariantMap &platformData)
{
    m_activate(activationToken(platformData));
}

void ApplicationActivationAdaptor::ActivateAction(const QString &action, const QVariantList &, const QVariantMap &)
{
    m_runAction(action);
}

}

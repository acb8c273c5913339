#pragma once

#include "ProgramInstances.h"

#include <QDBusAbstractAdaptor>
#include <QVariantList>
#include <QVariantMap>

namespace platform {

// The running copy's org.freedesktop.Application interface on the session bus: a later start
// calls Activate to bring the window forward, or ActivateAction to run one of the actions the
// desktop entry lists. Open is not offered: the program opens no files.
class ApplicationActivationAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char *interfaceName = "org.freedesktop.Application";

    ApplicationActivationAdaptor(QObject *object, ProgramInstances::ActivationHandler activate,
                                 ProgramInstances::ActionHandler runAction);

    // Far longer than any token a desktop makes; each 20 bytes of a startup id become one X message.
    static constexpr qsizetype maximumTokenLength = 256;

    // The platform data's token for focus: "activation-token" (xdg-activation), else
    // "desktop-startup-id" (X11 startup notification); empty when neither is there. A token
    // longer than maximumTokenLength or with characters other than printable ASCII did not come
    // from a desktop and counts as absent.
    static QString activationToken(const QVariantMap &platformData);

public Q_SLOTS:
    void Activate(const QVariantMap &platformData); // NOLINT(readability-identifier-naming): the bus method's name
    // The action's parameter is ignored: the program's actions take none. The platform data's
    // token is not used, since an action does not bring the window forward.
    // NOLINTNEXTLINE(readability-identifier-naming): the bus method's name
    void ActivateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData);

private:
    ProgramInstances::ActivationHandler m_activate;
    ProgramInstances::ActionHandler m_runAction;
};

}

#pragma once

// What every interface of the stand-in portal (StandInPortal.cpp) answers with: plain replies,
// errors, and Request objects that answer through their Response signal.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

namespace standin {

inline const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString controlInterface = QStringLiteral("app.voxtrel.test.PortalControl");
constexpr uint silent = 3; // an answer code of the control interface: no Response at all

// An a{sv} argument: a message handled here holds it still marshalled.
inline QVariantMap mapAt(const QDBusMessage &message, qsizetype index)
{
    return qdbus_cast<QVariantMap>(message.arguments().value(index));
}

inline QString senderElement(const QString &uniqueName)
{
    return uniqueName.mid(1).replace(u'.', u'_');
}

inline bool reply(QDBusConnection &bus, const QDBusMessage &message, const QList<QVariant> &arguments)
{
    bus.send(message.createReply(arguments));
    return true;
}

inline bool fail(QDBusConnection &bus, const QDBusMessage &message, const QString &name, const QString &text)
{
    bus.send(message.createErrorReply(name, text));
    return true;
}

// Replies with the Request's path, then answers through it unless told to stay silent.
inline bool answer(QDBusConnection &bus, const QDBusMessage &message, const QVariantMap &options, uint code,
                   const QVariantMap &results)
{
    const QString request = desktopPath + QStringLiteral("/request/") + senderElement(message.service()) + u'/'
                            + options.value(QStringLiteral("handle_token")).toString();
    reply(bus, message, {QVariant::fromValue(QDBusObjectPath(request))});
    if (code == silent)
        return true;
    QDBusMessage response = QDBusMessage::createTargetedSignal(message.service(), request,
                                                               QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
    response << code << results;
    bus.send(response);
    return true;
}

}

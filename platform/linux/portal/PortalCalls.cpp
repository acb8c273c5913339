/*
 * Sends plain portal method calls and hands their replies to callbacks. callPortal is the base: it
 * always answers through the event loop, with the reply or an error, and ties the callback's life
 * to `context`. readInterfaceVersion and registerHostApplication build their messages on it and
 * reduce the reply to what their callers need.
 */
#include "PortalCalls.h"

#include "PortalNames.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace platform::portal {

void callPortal(QDBusConnection bus, const QDBusMessage &call, std::chrono::milliseconds deadline, QObject *context,
                std::function<void(const QDBusMessage &reply)> done)
{
    // Even without a bus, `done` runs later from the event loop, never before callPortal returns,
    // so callers see one order in both cases.
    if (!bus.isConnected()) {
        // No bus, no call: Qt would give a call that never finishes.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), bus] { done(QDBusMessage::createError(bus.lastError())); },
            Qt::QueuedConnection);
        return;
    }
    // The watcher is a child of `context`; deleting the context deletes it and the callback never
    // runs. The deadline becomes Qt's call timeout in milliseconds.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(deadline.count())), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher *finished) {
                         // deleteLater, because the watcher is emitting the signal being handled.
                         finished->deleteLater();
                         done(finished->reply());
                     });
}

void readInterfaceVersion(QDBusConnection bus, const QString &interface, std::chrono::milliseconds deadline,
                          QObject *context, std::function<void(uint version)> done)
{
    // Properties.Get(interface, "version") on the one portal object.
    QDBusMessage get = QDBusMessage::createMethodCall(desktopService(), desktopPath(),
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << interface << u"version"_s;
    callPortal(std::move(bus), get, deadline, context, [done = std::move(done)](const QDBusMessage &reply) {
        // An error reply, a timeout or no bus all come here as errors, and they read as version 0.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(0);
            return;
        }
        // The property arrives wrapped in a variant; toUInt gives 0 where the value is no number.
        done(reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt());
    });
}

void registerHostApplication(QDBusConnection bus, const QString &appId, std::chrono::milliseconds deadline,
                             QObject *context, std::function<void()> done)
{
    QDBusMessage registration = QDBusMessage::createMethodCall(desktopService(), desktopPath(),
                                                               u"org.freedesktop.host.portal.Registry"_s, u"Register"_s);
    // Register takes the app id and an empty options map.
    registration << appId << QVariantMap();
    // Its error (no such interface, or already registered) changes nothing that follows.
    callPortal(std::move(bus), registration, deadline, context,
               [done = std::move(done)](const QDBusMessage &) { done(); });
}

}

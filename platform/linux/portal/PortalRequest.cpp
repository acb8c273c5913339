/*
 * Makes one asynchronous portal call that answers through a Request object. The constructor adds a
 * handle token to the call's options, subscribes to Response at the expected path, starts the
 * deadline, then sends. Whichever comes first ends it through finish(): the Response, a call error
 * or the deadline. If the portal answers with a different path, the subscription follows it.
 */
#include "PortalRequest.h"

#include "PortalNames.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <atomic>

using namespace Qt::StringLiterals;

namespace platform::portal {

QString PortalRequest::newToken()
{
    // Atomic, so tokens stay distinct even when made on several threads.
    static std::atomic<quint64> counter{0};
    // With process id 1234, the first token is "voxtrel_1234_1".
    return u"voxtrel_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++counter);
}

QString PortalRequest::requestPath(const QString &uniqueName, const QString &token)
{
    // For example ":1.42" becomes "1_42", giving
    // "/org/freedesktop/portal/desktop/request/1_42/<token>".
    QString sender = uniqueName;
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return desktopPath() + u"/request/"_s + sender + u'/' + token;
}

PortalRequest::PortalRequest(QDBusConnection bus, QDBusMessage call, Clock &clock, Clock::Duration deadline,
                             QObject *parent, Handler handler)
    : QObject(parent), m_bus(std::move(bus)), m_handler(std::move(handler))
{
    const QString token = newToken();
    QList<QVariant> arguments = call.arguments();
    // The last argument is taken as the options; a call with no arguments gets a new map as its
    // only argument.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(u"handle_token"_s, token);
    arguments.append(options);
    call.setArguments(arguments);

    // Set up before anything can call finish(), which cancels it unconditionally.
    m_deadline = clock.after(deadline, this, [this] { finish(Outcome::failed); });
    if (!m_bus.isConnected()) {
        // Reported from the event loop like every other end.
        QMetaObject::invokeMethod(this, [this] { finish(Outcome::failed); }, Qt::QueuedConnection);
        return;
    }
    // Subscribed before sending, so a Response that comes before the call's reply is still caught.
    follow(requestPath(m_bus.baseService(), token));

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(deadline.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> handle = *reply;
        if (handle.isError()) {
            finish(Outcome::failed);
            return;
        }
        // A portal older than the handle token picks a path of its own.
        if (handle.value().path() != m_path)
            follow(handle.value().path());
    });
}

PortalRequest::~PortalRequest()
{
    // An abandoned request is closed, so that a dialog it opened goes away.
    if (!m_done && !m_path.isEmpty())
        m_bus.send(QDBusMessage::createMethodCall(desktopService(), m_path, requestInterface(), u"Close"_s));
}

void PortalRequest::follow(const QString &path)
{
    // Leaves the old path, so only the path in use can deliver a Response.
    if (!m_path.isEmpty())
        m_bus.disconnect(desktopService(), m_path, requestInterface(), u"Response"_s, this,
                         SLOT(respond(uint, QVariantMap)));
    m_path = path;
    m_bus.connect(desktopService(), m_path, requestInterface(), u"Response"_s, this, SLOT(respond(uint, QVariantMap)));
}

void PortalRequest::respond(uint code, const QVariantMap &results)
{
    // 0 is success and 1 cancelled by the user; 2 and any other code count as ended.
    switch (code) {
    case 0:
        finish(Outcome::success, results);
        break;
    case 1:
        finish(Outcome::cancelled, results);
        break;
    default:
        finish(Outcome::ended, results);
        break;
    }
}

void PortalRequest::finish(Outcome outcome, const QVariantMap &results)
{
    // The deadline, a call error and the Response may all arrive; only the first one counts.
    if (m_done)
        return;
    // A failed request may still be open at the portal, so it is closed, along with any dialog it
    // showed.
    if (outcome == Outcome::failed && !m_path.isEmpty())
        m_bus.send(QDBusMessage::createMethodCall(desktopService(), m_path, requestInterface(), u"Close"_s));
    m_done = true;
    m_deadline->cancel();
    m_bus.disconnect(desktopService(), m_path, requestInterface(), u"Response"_s, this, SLOT(respond(uint, QVariantMap)));
    // Last: the handler may let go of this request.
    const Handler handler = std::move(m_handler);
    handler({outcome, results});
}

}

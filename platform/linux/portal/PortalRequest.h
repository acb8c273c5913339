#pragma once

#include "Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform::portal {

// One call of a portal method that answers later through a Request object's Response signal.
// The Response is subscribed at the path the portal will use — derived from this connection's
// unique name and a fresh handle token — before the call goes out, so an early answer is not
// lost. The answer, a call error or the deadline ends it, once; destroying it first drops the
// answer. Lives on the thread of its connection's events (the GUI thread); never blocks.
class PortalRequest final : public QObject
{
    Q_OBJECT

public:
    // The Response codes 0, 1 and 2, and what ends a request without one.
    enum class Outcome { success, cancelled, ended, failed };
    struct Answer
    {
        Outcome outcome = Outcome::failed;
        QVariantMap results;
    };
    using Handler = std::function<void(const Answer &)>;

    // Sends `call`, whose last argument is its options (a{sv}), with a handle token added to
    // them. `handler` runs after this constructor returns, from the request's own slot: it may
    // drop the request only with deleteLater().
    PortalRequest(QDBusConnection bus, QDBusMessage call, Clock &clock, Clock::Duration deadline, QObject *parent,
                  Handler handler);
    ~PortalRequest() override;

    // A token for the portal's handle_token and session_handle_token options: unique for this
    // process, and a valid object path element.
    static QString newToken();
    // Where the portal puts the Request of `token` for a caller with this unique name.
    static QString requestPath(const QString &uniqueName, const QString &token);

private Q_SLOTS:
    void respond(uint code, const QVariantMap &results);

private:
    void follow(const QString &path);
    void finish(Outcome outcome, const QVariantMap &results = {});

    QDBusConnection m_bus;
    QString m_path;
    Handler m_handler;
    std::optional<TaskHandle> m_deadline;
    bool m_done = false;
};

}

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace platform::portal {

// A session a portal made for this program (its session_handle). Destroying it closes it;
// `closed` runs when the portal ends it first, from the session's own slot (drop it there only
// with deleteLater()). The portal also ends it when this program's
// connection goes, so nothing outlives the program.
class PortalSession final : public QObject
{
    Q_OBJECT

public:
    PortalSession(QDBusConnection bus, QString handle, QObject *parent, std::function<void()> closed);
    ~PortalSession() override;

    const QString &handle() const { return m_handle; }
    // Forgets the session without closing it, for when the portal itself is gone.
    void abandon() { m_open = false; }

private Q_SLOTS:
    void endedByPortal();

private:
    QDBusConnection m_bus;
    QString m_handle;
    std::function<void()> m_closed;
    bool m_open = true;
};

}

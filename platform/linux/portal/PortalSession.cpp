/*
 * Ties a portal session handle to this object: it listens for the portal's Closed signal and, on
 * destruction, stops listening and sends Close unless the session already ended or was abandoned.
 */
#include "PortalSession.h"

#include "PortalNames.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace platform::portal {

PortalSession::PortalSession(QDBusConnection bus, QString handle, QObject *parent, std::function<void()> closed)
    : QObject(parent), m_bus(std::move(bus)), m_handle(std::move(handle)), m_closed(std::move(closed))
{
    m_bus.connect(desktopService(), m_handle, sessionInterface(), u"Closed"_s, this, SLOT(endedByPortal()));
}

PortalSession::~PortalSession()
{
    m_bus.disconnect(desktopService(), m_handle, sessionInterface(), u"Closed"_s, this, SLOT(endedByPortal()));
    if (m_open)
        m_bus.send(QDBusMessage::createMethodCall(desktopService(), m_handle, sessionInterface(), u"Close"_s));
}

void PortalSession::endedByPortal()
{
    if (!m_open)
        return;
    // Cleared first, so a repeated Closed signal or the destructor does nothing more.
    m_open = false;
    // Last: the handler may let go of this session.
    const std::function<void()> closed = m_closed;
    if (closed)
        closed();
}

}

#include "X11RunningApplication.h"

#include "X11Connection.h"

#include <cerrno>
#include <csignal>

namespace platform {

namespace {
// Source indication of the _NET_ACTIVE_WINDOW request: 2 is a pager, which window managers obey
// even when the request is not tied to the user's last input in that window.
constexpr uint32_t sourcePager = 2;

bool processHasEnded(qint64 processId)
{
    return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}
}

X11RunningApplication::X11RunningApplication(X11Connection &connection, X11WindowInfo window)
    : m_connection(&connection), m_info(std::move(window))
{
}

qint64 X11RunningApplication::processId() const
{
    return m_info.processId.value_or(0);
}

std::optional<QString> X11RunningApplication::localizedName() const
{
    // WM_CLASS names the program; the title names a document or a host and is only a fallback.
    if (!m_info.windowClass.isEmpty())
        return QString::fromUtf8(m_info.windowClass);
    if (!m_info.title.isEmpty())
        return m_info.title;
    return std::nullopt;
}

bool X11RunningApplication::isTerminated() const
{
    if (m_info.processId && m_info.processIsLocal && processHasEnded(*m_info.processId))
        return true;
    return !m_connection || !X11WindowInfo::exists(*m_connection, m_info.window);
}

bool X11RunningApplication::activate()
{
    if (!m_connection || !X11WindowInfo::exists(*m_connection, m_info.window))
        return false;
    X11Connection &connection = *m_connection;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_info.window;
    message.type = connection.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = sourcePager;
    message.data.data32[1] = connection.serverTime();
    message.data.data32[2] = XCB_WINDOW_NONE; // the requester's own active window: none
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection.xcb(), 0, connection.rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    return message.type != XCB_ATOM_NONE && connection.check(cookie).succeeded();
}

}

#include "X11WindowActivation.h"

#include "X11Connection.h"

#include <QRegularExpression>
#include <QWindow>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
// Startup-notification messages travel in pieces of 20 bytes.
constexpr qsizetype pieceSize = 20;

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type, uint8_t format)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = format;
    event.window = window;
    event.type = type;
    return event;
}

// A value of the message format: quoted, with quotes and backslashes escaped.
QByteArray quoted(const QString &value)
{
    QByteArray result = "\"";
    for (const char c : value.toUtf8()) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}
}

X11WindowActivation::X11WindowActivation(X11Connection &connection) : m_connection(connection) {}

std::optional<xcb_timestamp_t> X11WindowActivation::launchTime(const QString &startupId)
{
    static const QRegularExpression time(u"_TIME([0-9]+)$"_s);
    const QRegularExpressionMatch match = time.match(startupId);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = match.captured(1).toULongLong(&ok);
    if (!ok || value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return xcb_timestamp_t(value);
}

void X11WindowActivation::activate(QWindow &window, const QString &activationToken)
{
    window.raise();
    const std::optional<xcb_timestamp_t> time = launchTime(activationToken);
    if (!time || !m_connection.isAlive()) {
        window.requestActivate();
        return;
    }
    const auto id = xcb_window_t(window.winId());
    requestActivation(id, *time);
    endLaunchFeedback(id, activationToken);
    m_connection.flush();
}

void X11WindowActivation::requestActivation(xcb_window_t window, xcb_timestamp_t time)
{
    xcb_client_message_event_t event = clientMessage(window, m_connection.atom("_NET_ACTIVE_WINDOW"), 32);
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = time;
    xcb_send_event(m_connection.xcb(), false, m_connection.rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

void X11WindowActivation::endLaunchFeedback(xcb_window_t window, const QString &startupId)
{
    // The message ends with its terminating zero byte; the last piece is padded with zeros.
    const QByteArray message = "remove: ID=" + quoted(startupId) + '\0';
    xcb_atom_t type = m_connection.atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t continuation = m_connection.atom("_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < message.size(); offset += pieceSize) {
        xcb_client_message_event_t event = clientMessage(window, type, 8);
        const qsizetype length = std::min(pieceSize, message.size() - offset);
        std::memcpy(event.data.data8, message.constData() + offset, size_t(length));
        xcb_send_event(m_connection.xcb(), false, m_connection.rootWindow(), XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
        type = continuation;
    }
}

}

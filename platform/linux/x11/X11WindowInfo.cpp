#include "X11WindowInfo.h"

#include "X11Connection.h"


#include <xcb/res.h>

#include <climits>
#include <unistd.h>

namespace platform {

namespace {
using PropertyReply = XcbPointer<xcb_get_property_reply_t>;

constexpr uint32_t longestValue = 4096; // in 32-bit units; longer titles are cut

xcb_get_property_cookie_t askProperty(X11Connection &connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type)
{
    return xcb_get_property(connection.xcb(), 0, window, property, type, 0, longestValue);
}

PropertyReply answer(X11Connection &connection, xcb_get_property_cookie_t cookie)
{
    return connection.waitForReply<xcb_get_property_reply_t>(cookie.sequence);
}

QByteArray bytes(const PropertyReply &reply)
{
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<uint32_t> cardinal(const PropertyReply &reply)
{
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

// WM_CLASS holds two strings, each ending in NUL: the instance, then the class.
QByteArray classPart(const QByteArray &wmClass)
{
    const qsizetype end = wmClass.indexOf('\0');
    if (end < 0)
        return {};
    return QByteArray(wmClass.constData() + end + 1).trimmed();
}

QByteArray localHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QByteArray(name);
}

std::optional<qint64> clientProcessId(X11Connection &connection, xcb_window_t window)
{
    if (!connection.hasExtension(&xcb_res_id))
        return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const xcb_res_query_client_ids_cookie_t cookie = xcb_res_query_client_ids(connection.xcb(), 1, &spec);
    const auto reply = connection.waitForReply<xcb_res_query_client_ids_reply_t>(cookie.sequence);
    if (!reply)
        return std::nullopt;
    for (xcb_res_client_id_value_iterator_t ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && ids.data->length >= 4)
            return *xcb_res_client_id_value_value(ids.data);
    }
    return std::nullopt;
}
}

xcb_window_t X11WindowInfo::activeWindow(X11Connection &connection)
{
    const xcb_atom_t active = connection.atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const std::optional<uint32_t> window =
        cardinal(answer(connection, askProperty(connection, connection.rootWindow(), active, XCB_ATOM_WINDOW)));
    return window.value_or(XCB_WINDOW_NONE);
}

std::optional<X11WindowInfo> X11WindowInfo::read(X11Connection &connection, xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_atom_t utf8 = connection.atom("UTF8_STRING");
    // All asked at once, then answered in order: one round trip.
    const auto pidCookie = askProperty(connection, window, connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    const auto machineCookie = askProperty(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
    const auto classCookie = askProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const auto netNameCookie = askProperty(connection, window, connection.atom("_NET_WM_NAME"), utf8);
    const auto nameCookie = askProperty(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    const PropertyReply pid = answer(connection, pidCookie);
    const PropertyReply machine = answer(connection, machineCookie);
    const PropertyReply wmClass = answer(connection, classCookie);
    const PropertyReply netName = answer(connection, netNameCookie);
    const PropertyReply name = answer(connection, nameCookie);
    // A window that is gone fails every request; one that merely lacks a property answers None.
    if (!pid)
        return std::nullopt;

    X11WindowInfo info;
    info.window = window;
    if (const std::optional<uint32_t> netPid = cardinal(pid); netPid && *netPid > 0) {
        info.processId = *netPid;
        const QByteArray host = bytes(machine);
        info.processIsLocal = host.isEmpty() || host == localHostName();
    } else if (const std::optional<qint64> clientPid = clientProcessId(connection, window)) {
        info.processId = *clientPid;
        info.processIsLocal = true;
    }
    info.windowClass = classPart(bytes(wmClass));
    const QByteArray netTitle = bytes(netName);
    info.title = !netTitle.isEmpty() ? QString::fromUtf8(netTitle) : QString::fromLatin1(bytes(name));
    return info;
}

bool X11WindowInfo::exists(X11Connection &connection, xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return false;
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection.xcb(), window);
    return connection.waitForReply<xcb_get_window_attributes_reply_t>(cookie.sequence) != nullptr;
}

}

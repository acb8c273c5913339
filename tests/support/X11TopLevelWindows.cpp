/*
 * Reads a display's top-level windows from two sources: the root's children with their map state,
 * and the window manager's _NET_CLIENT_LIST with each window's title. It also sends the window
 * manager EWMH requests to activate or close a window.
 */
#include "X11TopLevelWindows.h"

#include "X11WindowInfo.h"

#include <cstring>

using platform::X11Connection;

std::set<xcb_window_t> X11TopLevelWindows::mapped(X11Connection &connection)
{
    std::set<xcb_window_t> windows;
    const xcb_query_tree_cookie_t cookie = xcb_query_tree(connection.xcb(), connection.rootWindow());
    const auto tree = connection.waitForReply<xcb_query_tree_reply_t>(cookie.sequence);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All attribute requests go out before any reply is awaited, so their round trips overlap.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_get_window_attributes(connection.xcb(), children[i]));
    for (int i = 0; i < count; ++i) {
        const auto attributes = connection.waitForReply<xcb_get_window_attributes_reply_t>(asked[size_t(i)].sequence);
        // A child whose attributes cannot be read, such as one destroyed meanwhile, is left out;
        // only viewable ones count.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.insert(children[i]);
    }
    return windows;
}

std::vector<xcb_window_t> X11TopLevelWindows::titled(X11Connection &connection, const QString &text)
{
    std::vector<xcb_window_t> found;
    // Reads up to 4096 32-bit units of the list; any format other than 32 gives an empty result.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection.xcb(), 0, connection.rootWindow(), connection.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096);
    const auto list = connection.waitForReply<xcb_get_property_reply_t>(cookie.sequence);
    if (!list || list->format != 32)
        return found;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    // The length is in bytes, four per window ID: 12 bytes are 3 windows.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < count; ++i) {
        const std::optional<platform::X11WindowInfo> info = platform::X11WindowInfo::read(connection, windows[i]);
        if (info && info->title.contains(text))
            found.push_back(windows[i]);
    }
    return found;
}

// Both requests name the source 2: a pager or other direct user action, as the user's own.
constexpr uint32_t userSource = 2;

bool X11TopLevelWindows::activate(X11Connection &connection, xcb_window_t window)
{
    // _NET_ACTIVE_WINDOW takes the source first and a timestamp second.
    return sendToWindowManager(connection, window, "_NET_ACTIVE_WINDOW", userSource, XCB_CURRENT_TIME);
}

bool X11TopLevelWindows::close(X11Connection &connection, xcb_window_t window)
{
    // _NET_CLOSE_WINDOW takes them the other way round, timestamp first.
    return sendToWindowManager(connection, window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, userSource);
}

bool X11TopLevelWindows::sendToWindowManager(X11Connection &connection, xcb_window_t window, const char *request,
                                             uint32_t first, uint32_t second)
{
    xcb_client_message_event_t message;
    // Zeroed so that the unused data words and the padding go out as 0.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection.atom(request);
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    // Requests go to the root window with the substructure masks, where the window manager
    // listens. A checked send reports whether the server accepted the event, not whether the
    // window manager acted on it.
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        connection.xcb(), 0, connection.rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char *>(&message));
    return connection.check(sent).succeeded();
}

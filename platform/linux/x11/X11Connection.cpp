#include "X11Connection.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/res.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
// xkb.h names a field "explicit"; C++ needs another name for it.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
QString connectionError(int code)
{
    switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return u"No X display is named (DISPLAY is unset or invalid)."_s;
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return u"The X server refused the connection."_s;
    default:
        return u"The X server cannot be reached."_s;
    }
}

xcb_window_t rootOfScreen(xcb_connection_t *connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == screenNumber)
            return screens.data->root;
    }
    return XCB_WINDOW_NONE;
}
}

std::unique_ptr<X11Connection> X11Connection::open(const QString &displayName, QString *error)
{
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (const int code = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (error)
            *error = connectionError(code);
        return nullptr;
    }
    const xcb_window_t root = rootOfScreen(connection, screenNumber);
    if (root == XCB_WINDOW_NONE) {
        xcb_disconnect(connection);
        if (error)
            *error = connectionError(XCB_CONN_CLOSED_INVALID_SCREEN);
        return nullptr;
    }
    std::unique_ptr<X11Connection> opened(new X11Connection(connection, root));
    if (!opened->initialise()) {
        if (error)
            *error = u"The X server did not answer."_s;
        return nullptr;
    }
    return opened;
}

X11Connection::X11Connection(xcb_connection_t *connection, xcb_window_t root)
    : m_connection(connection), m_root(root)
{
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11Connection::dispatchEvents);
}

X11Connection::~X11Connection()
{
    // A filter whose context is this very object would otherwise be removed from m_filters
    // by ~QObject, after m_filters has gone.
    disconnect(this, &QObject::destroyed, this, nullptr);
    delete m_notifier;
    xcb_disconnect(m_connection);
}

bool X11Connection::initialise()
{
    // Asked now so that later requests of these extensions need no round trip of their own; the
    // keyboard-map replies come after these answers, so waiting for them waits for all.
    xcb_prefetch_extension_data(m_connection, &xcb_test_id);
    xcb_prefetch_extension_data(m_connection, &xcb_input_id);
    xcb_prefetch_extension_data(m_connection, &xcb_res_id);
    if (!loadKeyboardMap())
        return false;
    if (hasExtension(&xcb_input_id)) {
        const xcb_input_xi_query_version_cookie_t cookie = xcb_input_xi_query_version(m_connection, 2, 2);
        if (auto version = waitForReply<xcb_input_xi_query_version_reply_t>(cookie.sequence))
            m_inputVersion = QVersionNumber(version->major_version, version->minor_version);
    }
    return isAlive();
}

bool X11Connection::isAlive() const
{
    return !m_lost && xcb_connection_has_error(m_connection) == 0;
}

bool X11Connection::noticeLoss()
{
    if (m_lost)
        return true;
    if (xcb_connection_has_error(m_connection) == 0)
        return false;
    m_lost = true;
    m_notifier->setEnabled(false);
    Q_EMIT connectionLost();
    return true;
}

void X11Connection::flush()
{
    if (noticeLoss())
        return;
    xcb_flush(m_connection);
    // Writing may have read events into xcb's queue, which the socket notifier cannot see.
    scheduleDispatch();
}

xcb_atom_t X11Connection::atom(const std::string &name)
{
    if (const auto known = m_atoms.find(name); known != m_atoms.end())
        return known->second;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.data());
    auto reply = waitForReply<xcb_intern_atom_reply_t>(cookie.sequence);
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.emplace(name, reply->atom);
    return reply->atom;
}

bool X11Connection::hasExtension(xcb_extension_t *extension)
{
    if (const auto known = m_extensions.find(extension); known != m_extensions.end())
        return known->second;
    if (!isAlive())
        return false;
    // The answer to the prefetch arrives before that of a request sent after it, so once the
    // round trip is done xcb has the extension's data and does not block for it.
    xcb_prefetch_extension_data(m_connection, extension);
    if (!roundTrip())
        return false;
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(m_connection, extension);
    const bool present = data && data->present;
    m_extensions.emplace(extension, present);
    return present;
}

bool X11Connection::useDetectableAutoRepeat()
{
    if (m_xkbFirstEvent != 0)
        return m_detectableAutoRepeat;
    if (!hasExtension(&xcb_xkb_id))
        return false;
    const auto use = waitForReply<xcb_xkb_use_extension_reply_t>(
        xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence);
    if (!use || !use->supported)
        return false;
    // From here on the server tells this client of new keyboard maps through XKB only.
    const uint16_t mapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(m_connection, XCB_XKB_ID_USE_CORE_KBD, mapEvents, 0, mapEvents, mapParts, mapParts, nullptr);
    m_xkbFirstEvent = xcb_get_extension_data(m_connection, &xcb_xkb_id)->first_event;

    const uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto flags = waitForReply<xcb_xkb_per_client_flags_reply_t>(
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0).sequence);
    m_detectableAutoRepeat = flags && (flags->value & detectable);
    return m_detectableAutoRepeat;
}

xcb_timestamp_t X11Connection::serverTime()
{
    if (!isAlive())
        return XCB_CURRENT_TIME;
    if (m_timeWindow == XCB_WINDOW_NONE) {
        m_timeWindow = xcb_generate_id(m_connection);
        const uint32_t propertyChanges[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_timeWindow, m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, propertyChanges);
    }
    // Appending nothing changes nothing but still makes the server announce the change, with its time.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_timeWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    m_lastServerTime = XCB_CURRENT_TIME;
    sync();
    return m_lastServerTime;
}

bool X11Connection::loadKeyboardMap()
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_get_keyboard_mapping_cookie_t keyboardCookie = xcb_get_keyboard_mapping(
        m_connection, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1));
    const xcb_get_modifier_mapping_cookie_t modifierCookie = xcb_get_modifier_mapping(m_connection);
    auto keyboard = waitForReply<xcb_get_keyboard_mapping_reply_t>(keyboardCookie.sequence);
    auto modifiers = waitForReply<xcb_get_modifier_mapping_reply_t>(modifierCookie.sequence);
    if (!keyboard || !modifiers)
        return false;
    m_keyboardMap = X11KeyboardMap(setup->min_keycode, *keyboard, *modifiers);
    return true;
}

bool X11Connection::roundTrip(std::chrono::milliseconds timeout)
{
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(m_connection);
    return waitForReply<xcb_get_input_focus_reply_t>(cookie.sequence, timeout) != nullptr;
}

bool X11Connection::sync(std::chrono::milliseconds timeout)
{
    const bool answered = roundTrip(timeout);
    dispatchEvents();
    return answered;
}

void *X11Connection::waitForGenericReply(unsigned int sequence, std::chrono::milliseconds timeout)
{
    if (noticeLoss())
        return nullptr;
    xcb_flush(m_connection);
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(m_connection, sequence, &reply, &error)) {
            std::free(error);
            // Events read on the way wait in xcb's queue, where the socket notifier cannot see them.
            scheduleDispatch();
            return reply;
        }
        if (noticeLoss())
            return nullptr;
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0) {
            xcb_discard_reply(m_connection, sequence);
            scheduleDispatch();
            return nullptr;
        }
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(remaining));
    }
}

X11Connection::Check X11Connection::check(xcb_void_cookie_t cookie, std::chrono::milliseconds timeout)
{
    // Once the reply to a request sent behind it is in, the server has handled the checked one and
    // xcb_request_check answers without a round trip of its own.
    if (!roundTrip(timeout)) {
        xcb_discard_reply(m_connection, cookie.sequence);
        return {};
    }
    const XcbPointer<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
    return {true, error ? error->error_code : uint8_t(0)};
}

void X11Connection::addEventFilter(QObject *context, EventFilter filter)
{
    const quint64 id = m_nextFilterId++;
    m_filters.push_back({id, context, std::move(filter)});
    connect(context, &QObject::destroyed, this, [this, id] {
        std::erase_if(m_filters, [id](const Filter &registered) { return registered.id == id; });
    });
}

void X11Connection::scheduleDispatch()
{
    if (m_dispatchScheduled)
        return;
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(this, &X11Connection::dispatchEvents, Qt::QueuedConnection);
}

void X11Connection::dispatchEvents()
{
    m_dispatchScheduled = false;
    // A filter that waits for a reply reads the socket; the outer loop picks those events up.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!noticeLoss()) {
        const XcbPointer<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        deliver(event.get());
    }
    m_dispatching = false;
}

bool X11Connection::isKeyboardMapChange(const xcb_generic_event_t *event) const
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request != XCB_MAPPING_POINTER;
    if (m_xkbFirstEvent == 0 || type != m_xkbFirstEvent)
        return false;
    const uint8_t xkbType = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t *>(event)->xkbType;
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
}

void X11Connection::deliver(const xcb_generic_event_t *event)
{
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (property->window == m_timeWindow) {
            m_lastServerTime = property->time;
            return;
        }
    }
    if (isKeyboardMapChange(event) && loadKeyboardMap())
        Q_EMIT keyboardMapChanged();
    // A copy: a filter may register another, or end one by destroying its context.
    const std::vector<Filter> filters = m_filters;
    for (const Filter &registered : filters) {
        if (registered.context && registered.filter(event))
            break;
    }
}

}

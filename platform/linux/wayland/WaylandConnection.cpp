#include "WaylandConnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace platform {

namespace {
// The versions this program speaks; a compositor's later ones are not asked for.
constexpr uint32_t seatVersion = 1;
constexpr uint32_t dataControlVersion = 2;
constexpr uint32_t virtualKeyboardVersion = 1;
constexpr uint32_t toplevelVersion = 1;
}

std::unique_ptr<WaylandConnection> WaylandConnection::open(const QByteArray &display)
{
    wl_display *connected = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (!connected)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(connected));
    if (!connection->bindGlobals())
        return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display *display) : m_display(display)
{
    m_events = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_events.get(), &QSocketNotifier::activated, this, [this] { dispatchFor(std::chrono::milliseconds(0)); });
}

WaylandConnection::~WaylandConnection()
{
    m_events.reset();
    if (m_toplevels)
        zwlr_foreign_toplevel_manager_v1_destroy(m_toplevels); // the manager has no destructor request
    if (m_virtualKeyboards)
        zwp_virtual_keyboard_manager_v1_destroy(m_virtualKeyboards);
    if (m_dataControl)
        zwlr_data_control_manager_v1_destroy(m_dataControl);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

bool WaylandConnection::bindGlobals()
{
    static const wl_registry_listener listener{&WaylandConnection::global, &WaylandConnection::globalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    return roundTrip();
}

void WaylandConnection::global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                               uint32_t version)
{
    auto *self = static_cast<WaylandConnection *>(data);
    const auto bind = [&](const wl_interface *wanted, uint32_t spoken) {
        return wl_registry_bind(registry, name, wanted, std::min(version, spoken));
    };
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
        self->m_seat = static_cast<wl_seat *>(bind(&wl_seat_interface, seatVersion));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !self->m_dataControl)
        self->m_dataControl = static_cast<zwlr_data_control_manager_v1 *>(
            bind(&zwlr_data_control_manager_v1_interface, dataControlVersion));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 && !self->m_virtualKeyboards)
        self->m_virtualKeyboards = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            bind(&zwp_virtual_keyboard_manager_v1_interface, virtualKeyboardVersion));
    else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !self->m_toplevels)
        self->m_toplevels = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
            bind(&zwlr_foreign_toplevel_manager_v1_interface, toplevelVersion));
}

void WaylandConnection::globalRemove(void *, wl_registry *, uint32_t)
{
    // A seat or manager that goes away makes its objects inert; requests on them are ignored.
}

bool WaylandConnection::isAlive() const
{
    return !m_lost && wl_display_get_error(m_display) == 0;
}

bool WaylandConnection::flush()
{
    if (!isAlive())
        return false;
    // A full socket buffer is sent on by the next flush or wait; only a real failure counts.
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
        noticeLoss();
        return false;
    }
    return true;
}

bool WaylandConnection::roundTrip(std::chrono::milliseconds timeout)
{
    if (!isAlive())
        return false;
    // Shared with the callback, which may come after this wait has given up on it.
    struct Answer
    {
        bool answered = false;
        bool abandoned = false;
    };
    static const wl_callback_listener doneListener{[](void *data, wl_callback *callback, uint32_t) {
        auto *answer = static_cast<Answer *>(data);
        wl_callback_destroy(callback);
        if (answer->abandoned)
            delete answer;
        else
            answer->answered = true;
    }};
    auto *answer = new Answer;
    wl_callback_add_listener(wl_display_sync(m_display), &doneListener, answer);
    if (dispatchUntil([answer] { return answer->answered; }, timeout)) {
        delete answer;
        return true;
    }
    // A broken connection dispatches nothing more; a slow compositor may still answer later.
    if (isAlive())
        answer->abandoned = true;
    else
        delete answer;
    return false;
}

bool WaylandConnection::dispatchUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (!isAlive() || deadline.hasExpired())
            return done();
        if (!dispatchFor(std::chrono::milliseconds(deadline.remainingTime())))
            return done();
    }
    return true;
}

bool WaylandConnection::dispatchFor(std::chrono::milliseconds timeout)
{
    if (!isAlive())
        return false;
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            noticeLoss();
            return false;
        }
    }
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(m_display);
        noticeLoss();
        return false;
    }
    pollfd socket{wl_display_get_fd(m_display), POLLIN, 0};
    const int ready = ::poll(&socket, 1, int(timeout.count()));
    if (ready > 0) {
        if (wl_display_read_events(m_display) < 0) {
            noticeLoss();
            return false;
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    if (wl_display_dispatch_pending(m_display) < 0) {
        noticeLoss();
        return false;
    }
    return true;
}

void WaylandConnection::noticeLoss()
{
    if (m_lost)
        return;
    m_lost = true;
    m_events->setEnabled(false);
}

}

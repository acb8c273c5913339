#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <functional>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform {

// A connection of the program's own to the Wayland compositor, beside Qt's: the seat and the
// compositor's extensions for clipboard, keyboard and window list that Qt does not use. Its
// events are dispatched on the GUI thread whenever the socket has some; a wait for the compositor
// is always bounded, so a compositor that stops answering never hangs the program. GUI thread only.
class WaylandConnection final : public QObject
{
public:
    // `display` is a socket name in XDG_RUNTIME_DIR or an absolute path; empty means the session's
    // own (WAYLAND_DISPLAY). None when no compositor answers in time.
    static std::unique_ptr<WaylandConnection> open(const QByteArray &display = {});
    ~WaylandConnection() override;

    // The first seat and the extensions the compositor offers; each null when it offers none.
    wl_seat *seat() const { return m_seat; }
    zwlr_data_control_manager_v1 *dataControl() const { return m_dataControl; }
    zwp_virtual_keyboard_manager_v1 *virtualKeyboards() const { return m_virtualKeyboards; }
    zwlr_foreign_toplevel_manager_v1 *toplevels() const { return m_toplevels; }

    // False once the compositor closed the connection or refused a request of it.
    bool isAlive() const;
    // Sends the queued requests; false when the connection is broken.
    bool flush();
    // Sends the queued requests and dispatches events until the compositor has answered all of
    // them, at most `timeout`; false when it did not answer in time or the connection broke.
    bool roundTrip(std::chrono::milliseconds timeout = defaultTimeout);
    // Dispatches events until `done` answers true, at most `timeout`; answers `done()`.
    bool dispatchUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = defaultTimeout);

    static constexpr std::chrono::milliseconds defaultTimeout{1000};

private:
    explicit WaylandConnection(wl_display *display);
    bool bindGlobals();
    // Reads and dispatches what arrives within `timeout` (zero: what is there now).
    bool dispatchFor(std::chrono::milliseconds timeout);
    void noticeLoss();

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void globalRemove(void *data, wl_registry *registry, uint32_t name);

    wl_display *m_display;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    zwlr_data_control_manager_v1 *m_dataControl = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_virtualKeyboards = nullptr;
    zwlr_foreign_toplevel_manager_v1 *m_toplevels = nullptr;
    std::unique_ptr<QSocketNotifier> m_events;
    bool m_lost = false;
};

}

/*
 * Tracks the compositor's top-level windows over the wlr foreign-toplevel protocol: each announced
 * handle gets a shared Toplevel record and a Pending buffer, owned by m_pending, which collects
 * title, app id and activated state. At each done the buffered values are copied into the record
 * that callers' handles share. A closed event marks the record closed, destroys the handle and
 * drops its Pending. activated() round-trips for fresh events, then returns the first window
 * marked active.
 */
#include "ForeignToplevelList.h"

#include "WaylandConnection.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>

namespace platform {

// What the compositor has said of a window since its last "done", applied together at "done".
struct ForeignToplevelList::Pending
{
    // Lets the closed handler reach remove.
    ForeignToplevelList *list;
    std::shared_ptr<Toplevel> toplevel;
    QByteArray appId;
    QString title;
    bool activated = false;
};

ForeignToplevelList::ForeignToplevelList(WaylandConnection &connection) : m_connection(connection)
{
    static const zwlr_foreign_toplevel_manager_v1_listener listener{
        [](void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle) {
            static_cast<ForeignToplevelList *>(data)->add(handle);
        },
        [](void *, zwlr_foreign_toplevel_manager_v1 *) {
            // The compositor stopped listing windows: those known stay until each is closed.
        }};
    zwlr_foreign_toplevel_manager_v1_add_listener(m_connection.toplevels(), &listener, this);
    // So windows the compositor announces in reply are listed before the constructor returns.
    m_connection.roundTrip();
}

ForeignToplevelList::~ForeignToplevelList()
{
    for (const std::unique_ptr<Pending> &pending : m_pending) {
        // Records may outlive the list in callers' handles; marking them closed with a null handle
        // keeps those off the destroyed proxy.
        if (pending->toplevel->handle)
            zwlr_foreign_toplevel_handle_v1_destroy(pending->toplevel->handle);
        pending->toplevel->handle = nullptr;
        pending->toplevel->closed = true;
    }
    m_connection.flush();
}

void ForeignToplevelList::add(zwlr_foreign_toplevel_handle_v1 *handle)
{
    static const zwlr_foreign_toplevel_handle_v1_listener listener{
        .title = [](void *data, zwlr_foreign_toplevel_handle_v1 *,
                    const char *title) { static_cast<Pending *>(data)->title = QString::fromUtf8(title); },
        .app_id = [](void *data, zwlr_foreign_toplevel_handle_v1 *,
                     const char *appId) { static_cast<Pending *>(data)->appId = QByteArray(appId); },
        .output_enter = [](void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {},
        .output_leave = [](void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {},
        .state =
            [](void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states) {
                auto *pending = static_cast<Pending *>(data);
                // Each state event carries the full list, so activated is rebuilt from false.
                pending->activated = false;
                const auto *state = static_cast<const uint32_t *>(states->data);
                // The array's size is in bytes; example: 8 bytes hold 2 state values.
                for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
                    if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                        pending->activated = true;
                }
            },
        .done =
            [](void *data, zwlr_foreign_toplevel_handle_v1 *) {
                auto *pending = static_cast<Pending *>(data);
                // Readers see a window's changes only here, all at once.
                pending->toplevel->appId = pending->appId;
                pending->toplevel->title = pending->title;
                pending->toplevel->activated = pending->activated;
            },
        .closed =
            [](void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
                static_cast<Pending *>(data)->list->remove(handle);
            },
    };
    auto toplevel = std::make_shared<Toplevel>();
    toplevel->handle = handle;
    // Heap-allocated so the pointer given as listener data stays valid as m_pending grows.
    auto pending = std::make_unique<Pending>(Pending{this, toplevel, {}, {}, false});
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, pending.get());
    m_pending.push_back(std::move(pending));
}

void ForeignToplevelList::remove(zwlr_foreign_toplevel_handle_v1 *handle)
{
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                      [handle](const auto &p) { return p->toplevel->handle == handle; });
    if (pending == m_pending.end())
        return;
    (*pending)->toplevel->closed = true;
    (*pending)->toplevel->activated = false;
    (*pending)->toplevel->handle = nullptr;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    m_pending.erase(pending);
}

std::shared_ptr<const ForeignToplevelList::Toplevel> ForeignToplevelList::activated()
{
    // A failed round trip yields no window.
    if (!m_connection.roundTrip())
        return nullptr;
    for (const std::unique_ptr<Pending> &known : m_pending) {
        if (known->toplevel->activated)
            return known->toplevel;
    }
    return nullptr;
}

bool ForeignToplevelList::activate(const Toplevel &toplevel)
{
    // A closed window, a null handle or a missing seat yields false without a request.
    if (toplevel.closed || !toplevel.handle || !m_connection.seat())
        return false;
    zwlr_foreign_toplevel_handle_v1_activate(toplevel.handle, m_connection.seat());
    // true means the request was flushed, not that the compositor activated the window.
    return m_connection.flush();
}

}

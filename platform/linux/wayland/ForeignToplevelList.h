#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct zwlr_foreign_toplevel_handle_v1;

namespace platform {

class WaylandConnection;

// The desktop's top-level windows as the compositor lists them to task bars
// (zwlr_foreign_toplevel_manager_v1), kept current from its events. GUI thread only.
class ForeignToplevelList final : public QObject
{
public:
    // One window, as last announced; `closed` once it is gone.
    struct Toplevel
    {
        zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
        QByteArray appId;
        QString title;
        bool activated = false;
        bool closed = false;
    };

    // `connection` must offer the toplevel manager and outlive the list.
    explicit ForeignToplevelList(WaylandConnection &connection);
    ~ForeignToplevelList() override;

    // The window with the keyboard focus now, after the compositor has answered what was asked
    // before; none when no window has it or the compositor did not answer in time.
    std::shared_ptr<const Toplevel> activated();
    // Asks the compositor to activate `toplevel` on the seat; false when it is closed or the
    // connection is broken.
    bool activate(const Toplevel &toplevel);

private:
    struct Pending;

    void add(zwlr_foreign_toplevel_handle_v1 *handle);
    void remove(zwlr_foreign_toplevel_handle_v1 *handle);

    WaylandConnection &m_connection;
    // Every open window, with what was said of it since its last "done".
    std::vector<std::unique_ptr<Pending>> m_pending;
};

}

#include "WaylandDelivery.h"

#include "ForeignToplevelApplication.h"

namespace platform {

std::unique_ptr<WaylandDelivery> WaylandDelivery::open(const QString &ownAppId, const QByteArray &display)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::open(display);
    if (!connection)
        return nullptr;
    auto delivery = std::make_unique<WaylandDelivery>();
    delivery->connection = std::move(connection);
    WaylandConnection &wayland = *delivery->connection;
    if (!wayland.seat())
        return delivery;
    if (wayland.dataControl())
        delivery->clipboard = std::make_unique<DataControlClipboard>(wayland);
    if (wayland.toplevels())
        delivery->workspace = std::make_unique<ForeignToplevelWorkspace>(wayland, ownAppId);
    if (wayland.virtualKeyboards()) {
        // The chord follows the window in front; unknown, it is the usual Ctrl+V.
        ForeignToplevelWorkspace *workspace = delivery->workspace.get();
        delivery->pasteKeys = std::make_unique<VirtualKeyboardPasteKeyPoster>(wayland, [workspace] {
            std::shared_ptr<const ForeignToplevelList::Toplevel> front =
                workspace ? workspace->toplevels().activated() : nullptr;
            return front ? front->appId : QByteArray();
        });
        delivery->trust = std::make_unique<VirtualKeyboardTrust>(*delivery->pasteKeys);
    }
    return delivery;
}

}

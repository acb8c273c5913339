#pragma once

#include "DataControlClipboard.h"
#include "ForeignToplevelWorkspace.h"
#include "VirtualKeyboardPasteKeyPoster.h"
#include "VirtualKeyboardTrust.h"
#include "WaylandConnection.h"

#include <memory>

namespace platform {

// The finished text's way out on a Wayland compositor, on one connection of its own: each part
// that the compositor offers the extension for (data control, virtual keyboard, toplevel list),
// and none of the others.
struct WaylandDelivery
{
    // None without a compositor. `ownAppId` is the application id of this program's windows.
    static std::unique_ptr<WaylandDelivery> open(const QString &ownAppId, const QByteArray &display = {});

    // First, so that it outlives every part built on it.
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<DataControlClipboard> clipboard;
    std::unique_ptr<ForeignToplevelWorkspace> workspace;
    std::unique_ptr<VirtualKeyboardPasteKeyPoster> pasteKeys;
    std::unique_ptr<VirtualKeyboardTrust> trust;
};

}

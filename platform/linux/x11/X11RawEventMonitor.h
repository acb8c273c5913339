#pragma once

#include "HandlerList.h"
#include "InputEventMonitor.h"
#include "ModifierKeyState.h"

#include <QObject>

#include <xcb/xcb.h>

namespace platform {

class X11Connection;

// Input everywhere on the desktop, through XInput 2 raw key and button events on the root
// window: they tell of every physical key and button whichever window it goes to, without
// grabbing anything. Keys are named through the server's current keyboard map; modifier keys
// become flag changes, other key presses key-downs, buttons 1 and 3 left and right mouse-downs, 4
// to 7 scrolls and the rest other mouse-downs, all stamped with the server's time. This includes
// the input of this program's own windows.
class X11RawEventMonitor final : public QObject, public InputEventMonitor
{
    Q_OBJECT

public:
    explicit X11RawEventMonitor(X11Connection &connection);
    ~X11RawEventMonitor() override;

    // Null without XInput 2 or once the connection is gone.
    std::unique_ptr<Installation> addMonitor(Handler handler) override;
    // Whether some handler is receiving events right now.
    bool isWatching() const;

private:
    bool select(bool watch);
    bool filter(const xcb_generic_event_t *event);
    void stopWhenUnused();

    X11Connection &m_connection;
    HandlerList<const Event &> m_handlers;
    ModifierKeyState m_modifiers;
    bool m_selected = false;
};

}

#pragma once

#include "HandlerList.h"
#include "HotKeyRegistration.h"

#include <QList>
#include <QObject>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace platform {

class X11Connection;

// The hot key as a passive grab of Space on the root window. The chord's modifiers are looked up
// in the server's modifier map (⌘ Super, ⌥ Alt, ⌃ Control, ⇧ Shift) and grabbed with every Caps
// Lock / Num Lock combination, so the lock state does not matter. Another client that holds the
// combination makes the server refuse the grab (BadAccess), which is the refusal. The connection
// asks for detectable auto-repeat, so a held chord sends presses and one release at the end.
// A new keyboard map re-grabs whatever it moved.
class X11HotKeyRegistration final : public QObject, public HotKeyRegistration
{
    Q_OBJECT

public:
    explicit X11HotKeyRegistration(X11Connection &connection);
    ~X11HotKeyRegistration() override;

    std::unique_ptr<Installation> installHandler(Handler handler) override;
    std::unique_ptr<Installation> registerHotKey(Modifiers modifiers) override;

private:
    // One chord as the server knows it: these keys with these exact modifier masks.
    struct Grab
    {
        Modifiers chord;
        std::vector<xcb_keycode_t> keycodes;
        std::vector<uint16_t> masks;
        friend bool operator==(const Grab &, const Grab &) = default;
    };

    std::optional<Grab> resolve(Modifiers chord) const;
    bool grab(const Grab &grab);
    void ungrab(const Grab &grab);
    void regrabAfterMapChange();
    bool filter(const xcb_generic_event_t *event);

    X11Connection &m_connection;
    HandlerList<Transition> m_handlers;
    QList<std::shared_ptr<Grab>> m_grabs; // empty keycodes: lost to a new map, waits for the next
};

}

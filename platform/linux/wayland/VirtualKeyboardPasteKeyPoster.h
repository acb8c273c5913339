#pragma once

#include "PasteKeyPoster.h"
#include "TerminalEmulators.h"

#include <QByteArray>

#include <functional>

struct zwp_virtual_keyboard_v1;

namespace platform {

class WaylandConnection;

// Posts the paste chord through a virtual keyboard of the program's own, kept for its whole life
// (a keyboard that comes and goes with each chord loses keys and takes the focus with it). Its
// keymap holds only Ctrl, Shift and V, so the user's layout does not matter, and its modifiers
// are its own: a key the user still holds on another keyboard does not join the chord. Every key
// pressed is released again, whatever happens on the way. GUI thread only.
class VirtualKeyboardPasteKeyPoster final : public PasteKeyPoster
{
public:
    // `frontmostAppId` answers the application id of the window in front, empty when none can
    // be told; `terminals` decides the chord by it as by the window class on X11. `connection`
    // must offer a seat and the virtual keyboard manager, and outlive the poster.
    VirtualKeyboardPasteKeyPoster(WaylandConnection &connection, std::function<QByteArray()> frontmostAppId,
                                  TerminalEmulators terminals = TerminalEmulators());
    ~VirtualKeyboardPasteKeyPoster() override;

    // false, with nothing posted, when the keyboard is gone or the window in front pastes with
    // a chord this keyboard cannot give.
    bool postPaste() override;
    // Whether the keyboard exists and the compositor still takes its keys.
    bool isReady() const;

private:
    class HeldKeys;

    WaylandConnection &m_connection;
    std::function<QByteArray()> m_frontmostAppId;
    TerminalEmulators m_terminals;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
};

}

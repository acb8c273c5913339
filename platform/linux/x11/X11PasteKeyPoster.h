#pragma once

#include "PasteKeyPoster.h"
#include "TerminalEmulators.h"

#include <QTimer>

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

class X11Connection;

// Posts the paste chord of the window in front through XTest (TerminalEmulators says which chord).
// The keys are found in the keyboard map of the moment; when no key carries "v" (a Greek or
// Cyrillic layout without a Latin group) an unused keycode is given "v" for the chord and handed
// back a second later, once the target has read the changed map. Modifiers the user still holds
// are released around the chord and pressed again after it, so a held Alt does not turn the paste
// into another shortcut.
class X11PasteKeyPoster final : public PasteKeyPoster
{
public:
    // `fillPrimarySelection` puts the clipboard's text in the primary selection, for terminals
    // that paste from there; it answers whether it could.
    X11PasteKeyPoster(X11Connection &connection, std::function<bool()> fillPrimarySelection);
    X11PasteKeyPoster(X11Connection &connection, std::function<bool()> fillPrimarySelection,
                      TerminalEmulators terminals);
    ~X11PasteKeyPoster() override;

    // false, with nothing posted, when the connection is gone, the chord's keys are missing or the
    // primary selection a terminal pastes from could not be filled.
    bool postPaste() override;

private:
    std::optional<xcb_keycode_t> keycodeOf(unsigned int keysym);
    std::optional<xcb_keycode_t> borrowKeycodeFor(unsigned int keysym);
    void returnBorrowedKeycode();
    std::vector<xcb_keycode_t> heldModifiers();
    void fakeKey(uint8_t type, xcb_keycode_t keycode);

    X11Connection &m_connection;
    std::function<bool()> m_fillPrimarySelection;
    TerminalEmulators m_terminals;
    std::optional<xcb_keycode_t> m_borrowed;
    QTimer m_returnBorrowed;
};

}

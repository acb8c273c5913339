#include "X11PasteKeyPoster.h"

#include "X11Connection.h"
#include "X11WindowInfo.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

namespace platform {

namespace {
// Long enough for the target to fetch the changed keyboard map before the key is handed back.
constexpr auto borrowedKeyLifetime = std::chrono::seconds(1);

struct Chord
{
    std::vector<unsigned int> modifiers;
    unsigned int key;
};

Chord keysOf(PasteChord chord)
{
    switch (chord) {
    case PasteChord::controlShiftV:
        return {{XK_Control_L, XK_Shift_L}, XK_v};
    case PasteChord::shiftInsertFromPrimary:
        return {{XK_Shift_L}, XK_Insert};
    case PasteChord::controlV:
        break;
    }
    return {{XK_Control_L}, XK_v};
}
}

X11PasteKeyPoster::X11PasteKeyPoster(X11Connection &connection, std::function<bool()> fillPrimarySelection)
    : X11PasteKeyPoster(connection, std::move(fillPrimarySelection), TerminalEmulators())
{
}

X11PasteKeyPoster::X11PasteKeyPoster(X11Connection &connection, std::function<bool()> fillPrimarySelection,
                                     TerminalEmulators terminals)
    : m_connection(connection), m_fillPrimarySelection(std::move(fillPrimarySelection)), m_terminals(std::move(terminals))
{
    m_returnBorrowed.setSingleShot(true);
    m_returnBorrowed.setInterval(borrowedKeyLifetime);
    QObject::connect(&m_returnBorrowed, &QTimer::timeout, &m_returnBorrowed, [this] { returnBorrowedKeycode(); });
}

X11PasteKeyPoster::~X11PasteKeyPoster()
{
    returnBorrowedKeycode();
}

bool X11PasteKeyPoster::postPaste()
{
    if (!m_connection.isAlive())
        return false;
    // A keyboard map the server changed a moment ago is read before any key is chosen.
    m_connection.sync();
    const std::optional<X11WindowInfo> front =
        X11WindowInfo::read(m_connection, X11WindowInfo::activeWindow(m_connection));
    TerminalEmulators::Window target;
    if (front) {
        target.windowClass = QString::fromUtf8(front->windowClass);
        if (front->processIsLocal)
            target.localProcessId = front->processId;
    }
    const PasteChord chord = m_terminals.chordFor(target);
    const Chord keys = keysOf(chord);

    std::vector<xcb_keycode_t> modifiers;
    for (unsigned int keysym : keys.modifiers) {
        const std::optional<xcb_keycode_t> keycode = keycodeOf(keysym);
        if (!keycode)
            return false;
        modifiers.push_back(*keycode);
    }
    std::optional<xcb_keycode_t> key = keycodeOf(keys.key);
    if (!key)
        key = borrowKeycodeFor(keys.key);
    if (!key)
        return false;
    if (m_borrowed == key)
        m_returnBorrowed.start(); // in use again: handed back a second from now
    if (chord == PasteChord::shiftInsertFromPrimary && !m_fillPrimarySelection())
        return false;

    const std::vector<xcb_keycode_t> held = heldModifiers();
    for (xcb_keycode_t keycode : held)
        fakeKey(XCB_KEY_RELEASE, keycode);
    for (xcb_keycode_t keycode : modifiers)
        fakeKey(XCB_KEY_PRESS, keycode);
    fakeKey(XCB_KEY_PRESS, *key);
    fakeKey(XCB_KEY_RELEASE, *key);
    for (auto keycode = modifiers.rbegin(); keycode != modifiers.rend(); ++keycode)
        fakeKey(XCB_KEY_RELEASE, *keycode);
    for (xcb_keycode_t keycode : held)
        fakeKey(XCB_KEY_PRESS, keycode);
    return m_connection.sync();
}

std::optional<xcb_keycode_t> X11PasteKeyPoster::keycodeOf(unsigned int keysym)
{
    const std::vector<xcb_keycode_t> keycodes = m_connection.keyboardMap().keycodes(keysym);
    if (keycodes.empty())
        return std::nullopt;
    return keycodes.front();
}

std::optional<xcb_keycode_t> X11PasteKeyPoster::borrowKeycodeFor(unsigned int keysym)
{
    const std::optional<xcb_keycode_t> unused = m_connection.keyboardMap().unusedKeycode();
    if (!unused)
        return std::nullopt;
    // Lower and upper case, as a letter key has them; the target learns of the change from the
    // MappingNotify the server sends before the key events.
    const xcb_keysym_t letter[] = {keysym, keysym == XK_v ? xcb_keysym_t(XK_V) : keysym};
    xcb_change_keyboard_mapping(m_connection.xcb(), 1, *unused, 2, letter);
    m_borrowed = unused; // handed back in any case, even if the server is slow to answer now
    m_returnBorrowed.start();
    if (!m_connection.sync())
        return std::nullopt;
    return unused;
}

void X11PasteKeyPoster::returnBorrowedKeycode()
{
    if (!m_borrowed)
        return;
    const xcb_keysym_t nothing[] = {XCB_NO_SYMBOL};
    xcb_change_keyboard_mapping(m_connection.xcb(), 1, *m_borrowed, 1, nothing);
    m_connection.flush();
    m_borrowed.reset();
    m_returnBorrowed.stop();
}

std::vector<xcb_keycode_t> X11PasteKeyPoster::heldModifiers()
{
    const xcb_query_keymap_cookie_t cookie = xcb_query_keymap(m_connection.xcb());
    const auto pressed = m_connection.waitForReply<xcb_query_keymap_reply_t>(cookie.sequence);
    if (!pressed)
        return {};
    const X11KeyboardMap &map = m_connection.keyboardMap();
    // Lock keys stay as they are: pressing Caps Lock or Num Lock again would toggle its lock.
    const uint16_t locks = XCB_MOD_MASK_LOCK | map.modifierMask(XK_Num_Lock);
    std::vector<xcb_keycode_t> held;
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (!(pressed->keys[keycode / 8] & (1 << (keycode % 8))))
            continue;
        const uint16_t mask = map.modifierMaskOfKeycode(static_cast<xcb_keycode_t>(keycode));
        if (mask != 0 && (mask & locks) == 0)
            held.push_back(static_cast<xcb_keycode_t>(keycode));
    }
    return held;
}

void X11PasteKeyPoster::fakeKey(uint8_t type, xcb_keycode_t keycode)
{
    xcb_test_fake_input(m_connection.xcb(), type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

}

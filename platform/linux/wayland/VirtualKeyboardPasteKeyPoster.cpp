#include "VirtualKeyboardPasteKeyPoster.h"

#include "WaylandConnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QDeadlineTimer>

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// evdev key codes (linux/input-event-codes.h); the keymap names them 8 higher, as xkb does.
constexpr uint32_t keyLeftControl = 29;
constexpr uint32_t keyLeftShift = 42;
constexpr uint32_t keyV = 47;

// Bits of the real modifiers, which come first in every xkb keymap.
constexpr uint32_t shiftMask = 1u << 0;
constexpr uint32_t controlMask = 1u << 2;

// The compositor compiles it and passes it on to the window that gets the keys.
constexpr char keymap[] = R"(xkb_keymap {
xkb_keycodes "chord" {
    minimum = 8;
    maximum = 255;
    <LCTL> = 37;
    <LFSH> = 50;
    <AB04> = 55;
};
xkb_types "chord" { include "complete" };
xkb_compatibility "chord" { include "complete" };
xkb_symbols "chord" {
    key <LCTL> { [ Control_L ] };
    key <LFSH> { [ Shift_L ] };
    key <AB04> { [ v, V ] };
    modifier_map Control { <LCTL> };
    modifier_map Shift { <LFSH> };
};
};
)";

// The keymap in a sealed memory file, as the protocol hands keymaps over; -1 on failure.
int keymapFile()
{
    const int fd = memfd_create("voxtrel-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    size_t written = 0;
    while (written < sizeof keymap) { // with its terminating zero
        const ssize_t n = ::write(fd, keymap + written, sizeof keymap - written);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += size_t(n);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    return fd;
}

uint32_t milliseconds()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}

// The keys pressed so far; released in reverse order, with the modifiers cleared, when it ends.
class VirtualKeyboardPasteKeyPoster::HeldKeys
{
public:
    explicit HeldKeys(zwp_virtual_keyboard_v1 *keyboard) : m_keyboard(keyboard) {}
    ~HeldKeys()
    {
        while (!m_keys.empty()) {
            zwp_virtual_keyboard_v1_key(m_keyboard, milliseconds(), m_keys.back(), WL_KEYBOARD_KEY_STATE_RELEASED);
            m_keys.pop_back();
        }
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    }
    HeldKeys(const HeldKeys &) = delete;
    HeldKeys &operator=(const HeldKeys &) = delete;

    void press(uint32_t key, uint32_t modifier = 0)
    {
        zwp_virtual_keyboard_v1_key(m_keyboard, milliseconds(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        m_keys.push_back(key);
        if (modifier) {
            m_modifiers |= modifier;
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, m_modifiers, 0, 0, 0);
        }
    }
    void tap(uint32_t key)
    {
        press(key);
        zwp_virtual_keyboard_v1_key(m_keyboard, milliseconds(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
        m_keys.pop_back();
    }

private:
    zwp_virtual_keyboard_v1 *m_keyboard;
    std::vector<uint32_t> m_keys;
    uint32_t m_modifiers = 0;
};

VirtualKeyboardPasteKeyPoster::VirtualKeyboardPasteKeyPoster(WaylandConnection &connection,
                                                             std::function<QByteArray()> frontmostAppId,
                                                             TerminalEmulators terminals)
    : m_connection(connection), m_frontmostAppId(std::move(frontmostAppId)), m_terminals(std::move(terminals))
{
    const int fd = keymapFile();
    if (fd < 0)
        return;
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_connection.virtualKeyboards(),
                                                                        m_connection.seat());
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, sizeof keymap);
    ::close(fd);
    // A compositor that refuses virtual keyboards to this program ends the connection here.
    m_connection.roundTrip();
}

VirtualKeyboardPasteKeyPoster::~VirtualKeyboardPasteKeyPoster()
{
    if (m_keyboard && m_connection.isAlive()) {
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
        m_connection.flush();
    }
}

bool VirtualKeyboardPasteKeyPoster::isReady() const
{
    return m_keyboard && m_connection.isAlive();
}

bool VirtualKeyboardPasteKeyPoster::postPaste()
{
    if (!isReady())
        return false;
    const PasteChord chord = m_terminals.chordFor({.appId = QString::fromUtf8(m_frontmostAppId())});
    // xterm pastes from the primary selection only; this keyboard cannot make that work.
    if (chord == PasteChord::shiftInsertFromPrimary)
        return false;
    {
        HeldKeys keys(m_keyboard);
        keys.press(keyLeftControl, controlMask);
        if (chord == PasteChord::controlShiftV)
            keys.press(keyLeftShift, shiftMask);
        keys.tap(keyV);
    }
    // The compositor has the whole chord, releases included, once it has answered.
    return m_connection.roundTrip();
}

}

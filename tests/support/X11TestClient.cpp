/*
 * Fakes input on the test display through XTest from a connection of its own, turning keysyms into
 * keycodes from the server's keyboard map. Each faked event is flushed at once. Lookups sync
 * first, so they see a map another client has just changed.
 */
#include "X11TestClient.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

X11TestClient::X11TestClient(const QString &display) : m_connection(platform::X11Connection::open(display)) {}

xcb_keycode_t X11TestClient::keycode(quint32 keysym)
{
    m_connection->sync(); // takes in a keyboard map another client just changed
    const std::vector<xcb_keycode_t> keycodes = m_connection->keyboardMap().keycodes(keysym);
    Q_ASSERT_X(!keycodes.empty(), "X11TestClient", "keysym not in the keyboard map");
    // With assertions compiled out, a missing keysym yields keycode 0.
    return keycodes.empty() ? 0 : keycodes.front();
}

void X11TestClient::fake(quint8 type, quint8 detail)
{
    // `detail` is the keycode or button number; the event takes the server's current time and
    // needs no reply.
    xcb_test_fake_input(m_connection->xcb(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    m_connection->flush();
}

void X11TestClient::press(quint32 keysym) { fake(XCB_KEY_PRESS, keycode(keysym)); }
void X11TestClient::release(quint32 keysym) { fake(XCB_KEY_RELEASE, keycode(keysym)); }
void X11TestClient::pressButton(quint8 button) { fake(XCB_BUTTON_PRESS, button); }
void X11TestClient::releaseButton(quint8 button) { fake(XCB_BUTTON_RELEASE, button); }

void X11TestClient::tap(quint32 keysym)
{
    press(keysym);
    release(keysym);
}

std::vector<quint8> X11TestClient::heldKeys()
{
    m_connection->sync();
    xcb_connection_t *xcb = m_connection->xcb();
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(xcb, xcb_query_keymap(xcb), nullptr), &std::free);
    std::vector<quint8> held;
    if (!keymap)
        return held;
    // The reply holds one bit per keycode, 32 bytes for 256 keycodes; keycode 38 is bit 6 of byte
    // 4. X keycodes start at 8.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (keymap->keys[keycode / 8] & (1 << (keycode % 8)))
            held.push_back(quint8(keycode));
    }
    return held;
}

int X11TestClient::releaseHeldKeys()
{
    const std::vector<quint8> held = heldKeys();
    for (const quint8 keycode : held)
        fake(XCB_KEY_RELEASE, keycode);
    // The sync makes sure the server has processed every release before the count is returned.
    m_connection->sync();
    return int(held.size());
}

void X11TestClient::click(quint8 button)
{
    pressButton(button);
    releaseButton(button);
}

quint16 X11TestClient::modifierMask(quint32 keysym)
{
    m_connection->sync();
    return m_connection->keyboardMap().modifierMask(keysym);
}

bool X11TestClient::grabKey(quint32 keysym, quint16 modifiers)
{
    // A checked request, so a grab the server refuses, such as one another client already holds,
    // returns false.
    return m_connection
        ->check(xcb_grab_key_checked(m_connection->xcb(), 0, m_connection->rootWindow(), modifiers, keycode(keysym),
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))
        .succeeded();
}

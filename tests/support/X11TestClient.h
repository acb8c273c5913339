#pragma once

#include "X11Connection.h"

#include <QString>

#include <memory>
#include <vector>

// Another client of the test display, standing in for the user and for rival programs: it types
// keys and presses buttons with XTest, and can claim a key combination for itself. Keys are named
// by keysym and found in the server's current keyboard map.
class X11TestClient
{
public:
    explicit X11TestClient(const QString &display);

    bool isConnected() const { return m_connection && m_connection->isAlive(); }
    platform::X11Connection &connection() { return *m_connection; }

    void press(quint32 keysym);
    void release(quint32 keysym);
    void tap(quint32 keysym);
    void pressButton(quint8 button);
    void releaseButton(quint8 button);
    void click(quint8 button);
    // The keycodes the server holds down, whoever pressed them.
    std::vector<quint8> heldKeys();
    // Lets go of every key the server holds down, whoever pressed it; answers how many there were.
    int releaseHeldKeys();

    // The modifier bit the server's modifier map gives the key of `keysym` (0 when none).
    quint16 modifierMask(quint32 keysym);
    // Grabs `keysym` with `modifiers` on the root window; true when the server accepted it.
    bool grabKey(quint32 keysym, quint16 modifiers);

private:
    xcb_keycode_t keycode(quint32 keysym);
    void fake(quint8 type, quint8 detail);

    std::unique_ptr<platform::X11Connection> m_connection;
};

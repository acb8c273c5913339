#pragma once

#include "X11KeyboardMap.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVersionNumber>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

// Frees what xcb hands out (replies, errors, events) with free().
struct XcbFree
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, XcbFree>;

// The program's own connection to the X server (not Qt's), shared by every X11 adapter. Lives on
// the GUI thread and is used only there.
//
// - Replies are waited for with a bound (waitForReply, check): a server that stops answering
//   costs at most the time-out, never a hang, and no X error ends the process.
// - Events are read when the socket is readable and handed to the registered filters on the GUI
//   thread, in the server's order.
// - The extensions the adapters use (XTest, XInput, X-Resource) are asked for when the
//   connection opens, so using them later sends requests without a further round trip.
// - When the server goes away, isAlive() turns false, connectionLost() is emitted once and every
//   wait answers "nothing" at once.
class X11Connection final : public QObject
{
    Q_OBJECT

public:
    using EventFilter = std::function<bool(const xcb_generic_event_t *event)>;
    static constexpr std::chrono::milliseconds replyTimeout{500};

    // Connects to `displayName` (DISPLAY when empty). Null when there is no X server to talk to;
    // `error`, when given, then says why.
    static std::unique_ptr<X11Connection> open(const QString &displayName = {}, QString *error = nullptr);
    ~X11Connection() override;

    bool isAlive() const;
    xcb_connection_t *xcb() const { return m_connection; }
    xcb_window_t rootWindow() const { return m_root; }

    // The atom of that name, interned once and then taken from the cache; XCB_ATOM_NONE when the
    // server did not answer.
    xcb_atom_t atom(const std::string &name);

    // Whether the server offers the extension (for XTest, XInput and X-Resource without a round
    // trip; for others the first call asks the server).
    bool hasExtension(xcb_extension_t *extension);
    // The XInput version the server agreed to (this client asks for 2.2); 0 when it has none.
    QVersionNumber inputVersion() const { return m_inputVersion; }

    // The keyboard map as it is now; refreshed, and keyboardMapChanged() emitted, whenever the
    // server announces a new one.
    const X11KeyboardMap &keyboardMap() const { return m_keyboardMap; }

    // Asks the server to report a held key's repeats on this connection as presses only, without
    // the releases in between (XKB's detectable auto-repeat); false when it cannot. The keyboard
    // map is followed through XKB's notifications from then on, since the server stops sending
    // the core ones to a client that uses XKB.
    bool useDetectableAutoRepeat();

    // The server's time now, for requests that ask for a time stamp (a property change on a
    // window of this connection's own, read back from its notification); XCB_CURRENT_TIME when the
    // server did not answer in time, or when called from inside an event filter, where that
    // notification cannot be delivered yet.
    xcb_timestamp_t serverTime();

    // Sends whatever requests are still buffered.
    void flush();
    // Waits until the server has handled every request sent so far and delivers the events it
    // sent before that (a new keyboard map among them); false when it did not answer in time.
    bool sync(std::chrono::milliseconds timeout = replyTimeout);

    // The reply of the request with this sequence number (cookie.sequence), or null when the
    // request failed, the time-out passed or the connection is gone. Reads the socket while it
    // waits but delivers no events meanwhile, so no filter runs inside a wait.
    template <typename Reply>
    XcbPointer<Reply> waitForReply(unsigned int sequence, std::chrono::milliseconds timeout = replyTimeout)
    {
        return XcbPointer<Reply>(static_cast<Reply *>(waitForGenericReply(sequence, timeout)));
    }

    // The outcome of a checked request without a reply (xcb_*_checked).
    struct Check
    {
        bool answered = false; // false: the time-out passed or the connection is gone
        uint8_t errorCode = 0; // the X error (BadAccess is 10), 0 for success
        bool succeeded() const { return answered && errorCode == 0; }
    };
    Check check(xcb_void_cookie_t cookie, std::chrono::milliseconds timeout = replyTimeout);

    // Hands every event to `filter` until `context` is destroyed. A filter returns true when the
    // event was its own and no later filter needs to see it. X errors of unchecked requests
    // arrive here as events with response_type 0.
    void addEventFilter(QObject *context, EventFilter filter);

Q_SIGNALS:
    void keyboardMapChanged();
    void connectionLost();

private:
    X11Connection(xcb_connection_t *connection, xcb_window_t root);
    bool initialise();
    bool loadKeyboardMap();
    bool roundTrip(std::chrono::milliseconds timeout = replyTimeout);
    void *waitForGenericReply(unsigned int sequence, std::chrono::milliseconds timeout);
    void dispatchEvents();
    void scheduleDispatch();
    bool isKeyboardMapChange(const xcb_generic_event_t *event) const;
    void deliver(const xcb_generic_event_t *event);
    bool noticeLoss();

    struct Filter
    {
        quint64 id;
        QPointer<QObject> context;
        EventFilter filter;
    };

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    QSocketNotifier *m_notifier = nullptr;
    xcb_window_t m_timeWindow = XCB_WINDOW_NONE;
    xcb_timestamp_t m_lastServerTime = XCB_CURRENT_TIME;
    bool m_lost = false;
    bool m_dispatchScheduled = false;
    bool m_dispatching = false;
    X11KeyboardMap m_keyboardMap;
    QVersionNumber m_inputVersion;
    uint8_t m_xkbFirstEvent = 0; // 0 until XKB is in use
    bool m_detectableAutoRepeat = false;
    std::map<std::string, xcb_atom_t> m_atoms;
    std::map<xcb_extension_t *, bool> m_extensions;
    std::vector<Filter> m_filters;
    quint64 m_nextFilterId = 1;
};

}

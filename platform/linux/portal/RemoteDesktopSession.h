#pragma once

#include "Clock.h"
#include "HandlerList.h"
#include "KeyboardControlRecord.h"
#include "PortalDeadlines.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <memory>

namespace platform::portal {

class PortalRequest;
class PortalSession;

// Keyboard control through the desktop's RemoteDesktop portal (KDE Plasma, GNOME): one session
// with a keyboard for the program's life, and with the portal's Clipboard attached where the
// portal offers it. The desktop may ask the user first, so a session starts only when the user
// asks for keyboard control (requestConsent) or, at start-up, when an earlier grant is remembered
// (resume) — never when text arrives. Where the portal's version allows it, the grant persists
// (persist_mode 2) and its restore token lets the next run start without asking. A refusal is
// remembered until the user asks again; a session the desktop ends is not restarted. Every call
// is asynchronous and has a deadline, except the few key and clipboard calls, which wait a short
// moment for their answer. Lives on the GUI thread.
class RemoteDesktopSession final : public QObject
{
    Q_OBJECT

public:
    enum class State {
        unknown,    // the portal has not been asked yet
        idle,       // nothing asked for, or the session failed: nothing is remembered
        starting,   // the desktop is asked (and may ask the user)
        started,    // keyboard control is granted
        refused,    // the user refused, or the desktop ended the session
        unavailable // no RemoteDesktop portal here
    };

    RemoteDesktopSession(QDBusConnection bus, Clock &clock, QString appId, KeyboardControlRecord record,
                         PortalDeadlines deadlines = {});
    ~RemoteDesktopSession() override;

    // At start-up: starts the session where a grant is remembered, else only learns whether the
    // portal is there.
    void resume();
    // The user asks for keyboard control: starts the session, even after a refusal.
    void requestConsent();

    State state() const { return m_state; }
    bool isStarted() const { return m_state == State::started; }
    // Whether the desktop has a consent to ask for: the portal offers RemoteDesktop, or has not said yet.
    bool offersConsent() const { return m_state != State::unavailable; }
    // Whether the portal offers its Clipboard interface, and this session has the clipboard.
    bool offersClipboard() const { return m_clipboardVersion > 0; }
    bool hasClipboard() const { return isStarted() && m_clipboardEnabled; }

    // One keysym going down or up; waits briefly for the portal's answer. false when the session
    // is not started or the portal refused or did not answer.
    bool pressKeysym(quint32 keysym, bool pressed);
    // Sends a keysym's release without waiting: for after a failure, when the portal may hang.
    void releaseKeysymNow(quint32 keysym);

    QDBusConnection bus() const { return m_bus; }
    // The session's object path; empty unless started.
    QString handle() const;

    std::unique_ptr<Installation> onStateChanged(std::function<void()> handler);

    static QString interfaceName();
    static QString clipboardInterfaceName();

private:
    void begin(bool ask);
    void createSession();
    void selectDevices();
    void startSession();
    void started(const QVariantMap &results);
    void fail(State state);
    void portalOwnerChanged(const QString &oldOwner);
    void setState(State state);

    QDBusConnection m_bus;
    Clock &m_clock;
    QString m_appId;
    KeyboardControlRecord m_record;
    PortalDeadlines m_deadlines;
    QDBusServiceWatcher m_portalWatcher;
    HandlerList<> m_stateHandlers;
    std::unique_ptr<PortalRequest> m_request;
    std::unique_ptr<PortalSession> m_session;
    State m_state = State::unknown;
    uint m_version = 0;
    uint m_clipboardVersion = 0;
    bool m_clipboardEnabled = false;
    quint64 m_attempt = 0;     // answers of an abandoned attempt are dropped
};

}

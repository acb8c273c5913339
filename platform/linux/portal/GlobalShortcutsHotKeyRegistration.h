#pragma once

#include "Clock.h"
#include "HandlerList.h"
#include "HotKeyRegistration.h"
#include "PortalDeadlines.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace platform::portal {

class PortalRequest;
class PortalSession;

// The chord through the desktop's GlobalShortcuts portal (KDE Plasma 5.27 and later, GNOME 48
// and later, Hyprland): one session for the registration's life, made when a chord is first
// claimed, with the one shortcut "toggle-dictation"; each claim binds it again with the chord
// as the preferred trigger. The desktop may ask the user, refuse, or bind other keys, so a
// claim starts `waiting` and its answer arrives through onClaimChanged(). Activated is the
// press, Deactivated the release. The portal going away ends the claim (`unsupported`); its
// return makes a new session for the chord claimed then. Every call is asynchronous and has a
// deadline. Lives on the GUI thread.
class GlobalShortcutsHotKeyRegistration final : public QObject, public HotKeyRegistration
{
    Q_OBJECT

public:
    // `appId` is the desktop entry's name without ".desktop", for portals that want to know it.
    GlobalShortcutsHotKeyRegistration(QDBusConnection bus, Clock &clock, QString appId, PortalDeadlines deadlines = {});
    ~GlobalShortcutsHotKeyRegistration() override;

    std::unique_ptr<Installation> installHandler(Handler handler) override;
    std::unique_ptr<Installation> registerHotKey(Modifiers modifiers) override;
    ClaimStatus claimStatus() const override { return m_status; }
    std::unique_ptr<Installation> onClaimChanged(std::function<void()> handler) override;

    // The id of the one shortcut, as the desktop lists it.
    static QString shortcutId();

private Q_SLOTS:
    void activated(const QDBusMessage &signal);
    void deactivated(const QDBusMessage &signal);
    void shortcutsChanged(const QDBusMessage &signal);

private:
    enum class Phase { idle, connecting, ready };

    void portalOwnerChanged(const QString &oldOwner, const QString &newOwner);
    void connectPortal();
    void createSession();
    void bind();
    void listShortcuts();
    void endSession();
    void deliver(const QDBusMessage &signal, Transition transition);
    bool isOurs(const QDBusMessage &signal) const;
    QString boundTrigger(const QVariant &shortcuts) const;
    QVariant shortcutList() const;
    void setStatus(ClaimStatus status);

    QDBusConnection m_bus;
    Clock &m_clock;
    QString m_appId;
    PortalDeadlines m_deadlines;
    QDBusServiceWatcher m_portalWatcher;
    HandlerList<Transition> m_handlers;
    HandlerList<> m_claimHandlers;

    std::optional<Modifiers> m_wanted; // the chord claimed now
    quint64 m_claim = 0;               // counts claims, so that an old claim's removal does nothing
    Phase m_phase = Phase::idle;
    quint64 m_attempt = 0; // counts connection attempts, so that an abandoned one's answers do nothing
    std::unique_ptr<PortalSession> m_session;
    std::unique_ptr<PortalRequest> m_request; // at most one under way
    bool m_rebind = false;                    // the claim changed while a request was under way
    ClaimStatus m_status{.claim = Claim::waiting, .boundTrigger = {}};
};

}

#include "shell/DesktopPlatform.h"

#include "ApplicationEventMonitor.h"
#include "SystemClock.h"
#include "ThreadPoolBlockingCalls.h"
#include "DesktopMicrophonePermission.h"
#include "DesktopUrlOpener.h"
#include "DisplaySession.h"
#include "FocusOnlyWorkspace.h"
#include "GlobalShortcutsHotKeyRegistration.h"
#include "GnomeCustomShortcuts.h"
#include "LogindSleepNotification.h"
#include "PortalClipboard.h"
#include "PortalKeyboardTrust.h"
#include "PortalPasteKeyPoster.h"
#include "PulseAudioInputFactory.h"
#include "QtAlertDialog.h"
#include "QtClipboard.h"
#include "QtSaveDialog.h"
#include "QtTrayIcon.h"
#include "QtWebSocketFactory.h"
#include "QtWindowActivation.h"
#include "RemoteDesktopSession.h"
#include "SecretServiceStore.h"
#include "SessionBusInstances.h"
#include "UnavailableApplicationWorkspace.h"
#include "UnavailableHotKeyRegistration.h"
#include "UnavailableInputEventMonitor.h"
#include "UnavailablePasteKeyPoster.h"
#include "UntrustedAccessibility.h"
#include "WaylandDelivery.h"
#include "WindowProgramActivation.h"
#include "X11AccessibilityTrust.h"
#include "X11ApplicationWorkspace.h"
#include "X11Connection.h"
#include "X11HotKeyRegistration.h"
#include "X11LocalEventMonitor.h"
#include "X11PasteKeyPoster.h"
#include "X11RawEventMonitor.h"
#include "X11WindowActivation.h"

#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {
// The window-manager services come from the X server when there is one. A Wayland session keeps
// the stand-ins even where Xwayland offers a display: that display sees only the X clients, so its
// active window, posted keys and watched input would miss every native window.
std::unique_ptr<platform::X11Connection> openX11()
{
    if (platform::currentDisplaySession() == platform::DisplaySession::wayland)
        return nullptr;
    return platform::X11Connection::open();
}

// What the blocking calls run on and reach lives until the process ends, never destroyed: quitting
// does not wait for a call stuck on a keyring prompt nobody answers or a silent sound server, so
// such a call may still run while the program shuts down. The pool grows as needed, so that one
// stuck call never holds up the next.
QThreadPool &blockingCallPool()
{
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(64);
        return created;
    }();
    return *pool;
}

// Where the portal has a clipboard (GNOME, whose compositor has no data control) the text goes
// there; Qt's clipboard takes it elsewhere. Whether it has one is known once the portal answered.
class WaylandClipboard final : public platform::Clipboard
{
public:
    WaylandClipboard(platform::portal::RemoteDesktopSession &session, platform::Clipboard &portal,
                     platform::Clipboard &qt)
        : m_session(session), m_portal(portal), m_qt(qt)
    {
    }
    void clear() override { route().clear(); }
    bool writeText(const QString &text) override { return route().writeText(text); }

private:
    platform::Clipboard &route() { return m_session.offersClipboard() ? m_portal : m_qt; }

    platform::portal::RemoteDesktopSession &m_session;
    platform::Clipboard &m_portal;
    platform::Clipboard &m_qt;
};

platform::SecretServiceStore &secretStore()
{
    static platform::SecretServiceStore *const store = new platform::SecretServiceStore;
    return *store;
}
}

// Without an X server the stand-ins say so honestly: no frontmost application and no trust for
// posting keys, so finished text is copied; no watching of other programs' input, so only this
// program's own events reach the shortcut. A Wayland session claims its chord through the
// desktop's shortcut portal and delivers text as chooseWaylandDelivery says; elsewhere without X
// there is no hot key.
struct DesktopPlatform::Adapters
{
    explicit Adapters(const ServiceConfiguration &configuration)
        : waylandDelivery(wayland ? platform::WaylandDelivery::open(configuration.appId) : nullptr),
          webSockets(configuration.tls), instances(configuration.appId)
    {
        if (x11) {
            workspace = std::make_unique<platform::X11ApplicationWorkspace>(*x11);
            accessibility = std::make_unique<platform::X11AccessibilityTrust>(*x11);
            pasteKeys = std::make_unique<platform::X11PasteKeyPoster>(
                *x11, [this] { return clipboard.copyToPrimarySelection(); });
            hotKeys = std::make_unique<platform::X11HotKeyRegistration>(*x11);
            auto rawEvents = std::make_unique<platform::X11RawEventMonitor>(*x11);
            x11LocalEvents = std::make_unique<platform::X11LocalEventMonitor>(applicationEvents, *rawEvents);
            globalEvents = std::move(rawEvents);
            windows = std::make_unique<platform::X11WindowActivation>(*x11);
        } else {
            if (wayland) {
                chooseWaylandDelivery(configuration.appId);
                keyWatching = std::make_unique<platform::UntrustedAccessibility>();
                hotKeys = std::make_unique<platform::portal::GlobalShortcutsHotKeyRegistration>(
                    QDBusConnection::sessionBus(), clock, configuration.appId);
            } else {
                workspace = std::make_unique<platform::UnavailableApplicationWorkspace>();
                accessibility = std::make_unique<platform::UntrustedAccessibility>();
                pasteKeys = std::make_unique<platform::UnavailablePasteKeyPoster>();
                hotKeys = std::make_unique<platform::UnavailableHotKeyRegistration>();
            }
            globalEvents = std::make_unique<platform::UnavailableInputEventMonitor>();
            windows = std::make_unique<platform::QtWindowActivation>();
        }
    }

    // The paste route on Wayland, chosen here alone. What the compositor offers comes first: its
    // window list for the application in front, a virtual keyboard for the keys (sway and other
    // wlroots desktops) and data control for the clipboard (KWin too). Keys it does not take go
    // through the desktop portal's RemoteDesktop session (KDE Plasma, GNOME), which starts at once
    // only where the user granted it before; so does the clipboard where the compositor has no
    // data control (GNOME). Without a window list the paste goes to whatever has the focus unless
    // it is this program's own window.
    void chooseWaylandDelivery(const QString &appId)
    {
        if (waylandDelivery && waylandDelivery->workspace)
            workspace = std::move(waylandDelivery->workspace);
        else
            workspace = std::make_unique<platform::FocusOnlyWorkspace>();
        if (waylandDelivery && waylandDelivery->pasteKeys) {
            pasteKeys = std::move(waylandDelivery->pasteKeys);
            accessibility = std::move(waylandDelivery->trust);
            return;
        }
        keyboardControl = std::make_unique<platform::portal::RemoteDesktopSession>(
            QDBusConnection::sessionBus(), clock, appId,
            platform::portal::KeyboardControlRecord(platform::portal::KeyboardControlRecord::defaultPath(appId)));
        accessibility = std::make_unique<platform::portal::PortalKeyboardTrust>(*keyboardControl);
        pasteKeys = std::make_unique<platform::portal::PortalPasteKeyPoster>(*keyboardControl);
        portalClipboard = std::make_unique<platform::portal::PortalClipboard>(*keyboardControl);
        waylandClipboard = std::make_unique<WaylandClipboard>(*keyboardControl, *portalClipboard, clipboard);
        keyboardControl->resume();
    }

    platform::Clipboard &deliveryClipboard()
    {
        if (waylandDelivery && waylandDelivery->clipboard)
            return *waylandDelivery->clipboard;
        return waylandClipboard ? static_cast<platform::Clipboard &>(*waylandClipboard) : clipboard;
    }

    platform::InputEventMonitor &localEvents() { return x11LocalEvents ? *x11LocalEvents : applicationEvents; }
    platform::AccessibilityTrust &inputWatching() { return keyWatching ? *keyWatching : *accessibility; }

    const bool wayland = platform::currentDisplaySession() == platform::DisplaySession::wayland;
    // First, so that it outlives every adapter built on it.
    std::unique_ptr<platform::X11Connection> x11 = openX11();
    std::unique_ptr<platform::WaylandDelivery> waylandDelivery;
    platform::DesktopMicrophonePermission microphone;
    std::unique_ptr<platform::ApplicationWorkspace> workspace;
    platform::WindowProgramActivation programActivation;
    platform::QtClipboard clipboard;
    // Whether keys may be posted to other programs; and, where that differs, whether their keys
    // may be watched (the shortcut's lone-key taps).
    std::unique_ptr<platform::AccessibilityTrust> accessibility;
    std::unique_ptr<platform::AccessibilityTrust> keyWatching;
    std::unique_ptr<platform::PasteKeyPoster> pasteKeys;
    platform::PulseAudioInputFactory audioInputs;
    platform::QtWebSocketFactory webSockets;
    SystemClock clock;
    std::unique_ptr<platform::portal::RemoteDesktopSession> keyboardControl;
    std::unique_ptr<platform::portal::PortalClipboard> portalClipboard;
    std::unique_ptr<WaylandClipboard> waylandClipboard;
    platform::SecretServiceStore &secrets = secretStore();
    platform::DesktopUrlOpener browser;
    platform::QtSaveDialog saveDialog;
    platform::ThreadPoolBlockingCalls blockingCalls{blockingCallPool()};

    platform::SessionBusInstances instances;
    platform::QtAlertDialog alerts;
    platform::QtTrayIcon tray;

    platform::ApplicationEventMonitor applicationEvents;
    std::unique_ptr<platform::HotKeyRegistration> hotKeys;
    std::unique_ptr<platform::InputEventMonitor> globalEvents;
    // On X11 the raw events also tell of this program's own input; this keeps it from counting twice.
    std::unique_ptr<platform::InputEventMonitor> x11LocalEvents;
    std::unique_ptr<platform::WindowActivation> windows;
    platform::LogindSleepNotification sleep;
    std::unique_ptr<platform::CommandShortcuts> commandShortcuts =
            platform::GnomeCustomShortcuts::create(qgetenv("XDG_CURRENT_DESKTOP"));
};

DesktopPlatform::DesktopPlatform(const ServiceConfiguration &configuration)
    : m_adapters(std::make_unique<Adapters>(configuration))
{
}

DesktopPlatform::~DesktopPlatform() = default;

DictationPlatform DesktopPlatform::platform()
{
    Adapters &a = *m_adapters;
    return {.microphone = a.microphone,
            .workspace = *a.workspace,
            .programActivation = a.programActivation,
            .clipboard = a.deliveryClipboard(),
            .accessibility = *a.accessibility,
            .pasteKeys = *a.pasteKeys,
            .audioInputs = a.audioInputs,
            .webSockets = a.webSockets,
            .clock = a.clock,
            .secrets = a.secrets,
            .browser = a.browser,
            .saveDialog = a.saveDialog,
            .blockingCalls = a.blockingCalls};
}

ShellPlatform DesktopPlatform::shell()
{
    Adapters &a = *m_adapters;
    return {.instances = a.instances,
            .alerts = a.alerts,
            .hotKeys = *a.hotKeys,
            .globalEvents = *a.globalEvents,
            .localEvents = a.localEvents(),
            .accessibility = a.inputWatching(),
            .clock = a.clock,
            .tray = a.tray,
            .windows = *a.windows,
            .sleep = a.sleep,
            .commandShortcuts = a.commandShortcuts.get(),
            .shortcutLimits = a.wayland ? ShortcutLimits::waylandPortal() : ShortcutLimits{}};
}

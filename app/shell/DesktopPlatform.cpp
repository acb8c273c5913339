#include "DesktopPlatform.h"

#include "ApplicationEventMonitor.h"
#include "SystemClock.h"
#include "DesktopMicrophonePermission.h"
#include "DesktopUrlOpener.h"
#include "PulseAudioInputFactory.h"
#include "QtAlertDialog.h"
#include "QtClipboard.h"
#include "QtSaveDialog.h"
#include "QtTrayIcon.h"
#include "QtWebSocketFactory.h"
#include "SecretServiceStore.h"
#include "SessionBusInstances.h"
#include "UnavailableApplicationWorkspace.h"
#include "UnavailableHotKeyRegistration.h"
#include "UnavailableInputEventMonitor.h"
#include "UnavailablePasteKeyPoster.h"
#include "UntrustedAccessibility.h"
#include "WindowProgramActivation.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11HotKeyRegistration.h"
#include "X11LocalEventMonitor.h"
#include "X11RawEventMonitor.h"

using namespace Qt::StringLiterals;

namespace {
// Under Wayland an X server may still answer (XWayland), but it sees only the input of X11
// programs; services built on it would promise more than they can keep there.
std::unique_ptr<platform::X11Connection> openX11Session()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    return platform::X11Connection::open();
}

// The desktop services that need the session's X server.
struct X11Services
{
    X11Services(platform::X11Connection &connection, platform::InputEventMonitor &applicationEvents)
        : accessibility(connection), hotKeys(connection), globalEvents(connection),
          localEvents(applicationEvents, globalEvents)
    {
    }

    platform::X11AccessibilityTrust accessibility;
    platform::X11HotKeyRegistration hotKeys;
    platform::X11RawEventMonitor globalEvents;
    platform::X11LocalEventMonitor localEvents;
};

// What stands in for them without one: nothing is claimed that cannot be kept.
struct UnavailableServices
{
    platform::UntrustedAccessibility accessibility;
    platform::UnavailableHotKeyRegistration hotKeys;
    platform::UnavailableInputEventMonitor globalEvents;
};
}

// Services whose desktop adapter is not there yet say so honestly: no frontmost application and
// no paste keystroke.
struct DesktopPlatform::Adapters
{
    explicit Adapters(const ServiceConfiguration &configuration)
        : webSockets(configuration.tls), instances(configuration.appId)
    {
    }

    // The services that depend on the kind of session, as chosen for this one.
    struct SessionServices
    {
        platform::AccessibilityTrust &accessibility;
        platform::HotKeyRegistration &hotKeys;
        platform::InputEventMonitor &globalEvents;
        platform::InputEventMonitor &localEvents;
    };
    SessionServices chooseSessionServices()
    {
        if (x11)
            return {x11->accessibility, x11->hotKeys, x11->globalEvents, x11->localEvents};
        return {unavailable.accessibility, unavailable.hotKeys, unavailable.globalEvents, applicationEvents};
    }

    platform::DesktopMicrophonePermission microphone;
    platform::UnavailableApplicationWorkspace workspace;
    platform::WindowProgramActivation programActivation;
    platform::QtClipboard clipboard;
    platform::UnavailablePasteKeyPoster pasteKeys;
    platform::PulseAudioInputFactory audioInputs;
    platform::QtWebSocketFactory webSockets;
    SystemClock clock;
    platform::SecretServiceStore secrets;
    platform::DesktopUrlOpener browser;
    platform::QtSaveDialog saveDialog;

    platform::SessionBusInstances instances;
    platform::QtAlertDialog alerts;
    platform::QtTrayIcon tray;

    platform::ApplicationEventMonitor applicationEvents;
    const std::unique_ptr<platform::X11Connection> x11Connection = openX11Session();
    const std::unique_ptr<X11Services> x11 =
        x11Connection ? std::make_unique<X11Services>(*x11Connection, applicationEvents) : nullptr;
    UnavailableServices unavailable;
    const SessionServices session = chooseSessionServices();
};

DesktopPlatform::DesktopPlatform(const ServiceConfiguration &configuration)
    : m_adapters(std::make_unique<Adapters>(configuration))
{
}

DesktopPlatform::~DesktopPlatform() = default;

DictationPlatform DesktopPlatform::platform()
{
    Adapters &a = *m_adapters;
    return {a.microphone, a.workspace, a.programActivation, a.clipboard, a.session.accessibility,
            a.pasteKeys, a.audioInputs, a.webSockets, a.clock, a.secrets, a.browser,
            a.saveDialog};
}

ShellPlatform DesktopPlatform::shell()
{
    Adapters &a = *m_adapters;
    return {.instances = a.instances,
            .alerts = a.alerts,
            .tray = a.tray,
            .hotKeys = a.session.hotKeys,
            .globalEvents = a.session.globalEvents,
            .localEvents = a.session.localEvents,
            .accessibility = a.session.accessibility,
            .clock = a.clock};
}

#include "DesktopPlatform.h"

#include "SystemClock.h"
#include "DesktopMicrophonePermission.h"
#include "DesktopUrlOpener.h"
#include "LogindSleepNotification.h"
#include "PulseAudioInputFactory.h"
#include "QtAlertDialog.h"
#include "QtClipboard.h"
#include "QtSaveDialog.h"
#include "QtTrayIcon.h"
#include "QtWebSocketFactory.h"
#include "QtWindowActivation.h"
#include "SecretServiceStore.h"
#include "SessionBusInstances.h"
#include "UnavailableApplicationWorkspace.h"
#include "UnavailablePasteKeyPoster.h"
#include "UntrustedAccessibility.h"
#include "WindowProgramActivation.h"

namespace {
// Until the desktop's shortcut adapters are wired in: no hot key, no event monitor.
class NoHotKeys final : public platform::HotKeyRegistration
{
public:
    std::unique_ptr<platform::Installation> installHandler(Handler) override { return nullptr; }
    std::unique_ptr<platform::Installation> registerHotKey(Modifiers) override { return nullptr; }
};
class NoInputEvents final : public platform::InputEventMonitor
{
public:
    std::unique_ptr<platform::Installation> addMonitor(Handler) override { return nullptr; }
};
}

// Services whose desktop adapter is not there yet say so honestly: no frontmost application and
// no trust for posting keys.
struct DesktopPlatform::Adapters
{
    explicit Adapters(const ServiceConfiguration &configuration)
        : webSockets(configuration.tls), instances(configuration.appId)
    {
    }

    platform::DesktopMicrophonePermission microphone;
    platform::UnavailableApplicationWorkspace workspace;
    platform::WindowProgramActivation programActivation;
    platform::QtClipboard clipboard;
    platform::UntrustedAccessibility accessibility;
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
    platform::QtWindowActivation windows;
    platform::LogindSleepNotification sleep;
    NoHotKeys hotKeys;
    NoInputEvents globalEvents;
    NoInputEvents localEvents;
};

DesktopPlatform::DesktopPlatform(const ServiceConfiguration &configuration)
    : m_adapters(std::make_unique<Adapters>(configuration))
{
}

DesktopPlatform::~DesktopPlatform() = default;

DictationPlatform DesktopPlatform::platform()
{
    Adapters &a = *m_adapters;
    return {a.microphone, a.workspace, a.programActivation, a.clipboard, a.accessibility,
            a.pasteKeys, a.audioInputs, a.webSockets, a.clock, a.secrets, a.browser,
            a.saveDialog};
}

ShellPlatform DesktopPlatform::shell()
{
    Adapters &a = *m_adapters;
    return {.instances = a.instances,
            .alerts = a.alerts,
            .hotKeys = a.hotKeys,
            .globalEvents = a.globalEvents,
            .localEvents = a.localEvents,
            .accessibility = a.accessibility,
            .clock = a.clock,
            .tray = a.tray,
            .windows = a.windows,
            .sleep = a.sleep};
}

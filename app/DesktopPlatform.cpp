#include "DesktopPlatform.h"

#include "DesktopMicrophonePermission.h"
#include "QtClipboard.h"
#include "SystemClock.h"
#include "UnavailableApplicationWorkspace.h"
#include "UnavailableAudioInputFactory.h"
#include "UnavailablePasteKeyPoster.h"
#include "UnavailableWebSocketFactory.h"
#include "UntrustedAccessibility.h"
#include "WindowProgramActivation.h"

// Services whose desktop adapter is not there yet say so honestly: no frontmost application,
// no trust for posting keys, no audio input, no streaming connection.
struct DesktopPlatform::Adapters
{
    DesktopMicrophonePermission microphone;
    UnavailableApplicationWorkspace workspace;
    WindowProgramActivation programActivation;
    QtClipboard clipboard;
    UntrustedAccessibility accessibility;
    UnavailablePasteKeyPoster pasteKeys;
    UnavailableAudioInputFactory audioInputs;
    UnavailableWebSocketFactory webSockets;
    SystemClock clock;
};

DesktopPlatform::DesktopPlatform()
    : m_adapters(std::make_unique<Adapters>())
{
}

DesktopPlatform::~DesktopPlatform() = default;

DictationPlatform DesktopPlatform::platform()
{
    Adapters &a = *m_adapters;
    return {a.microphone, a.workspace, a.programActivation, a.clipboard, a.accessibility,
            a.pasteKeys, a.audioInputs, a.webSockets, a.clock};
}

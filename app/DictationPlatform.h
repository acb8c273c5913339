#pragma once

#include "Clock.h"
#include "platform/AccessibilityTrust.h"
#include "platform/ApplicationWorkspace.h"
#include "platform/AudioInput.h"
#include "platform/Clipboard.h"
#include "platform/MicrophonePermission.h"
#include "platform/PasteKeyPoster.h"
#include "platform/ProgramActivation.h"
#include "platform/SaveDialog.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "platform/WebSocketConnection.h"

// Everything the dictation session needs from the operating system and from time. The shell
// hands in the desktop's adapters, tests their doubles; each must outlive the model.
struct DictationPlatform
{
    platform::MicrophonePermission &microphone;
    platform::ApplicationWorkspace &workspace;
    platform::ProgramActivation &programActivation;
    platform::Clipboard &clipboard;
    platform::AccessibilityTrust &accessibility;
    platform::PasteKeyPoster &pasteKeys;
    platform::AudioInputFactory &audioInputs;
    platform::WebSocketFactory &webSockets;
    Clock &clock;
    platform::SecretStore &secrets;
    platform::UrlOpener &browser;
    platform::SaveDialog &saveDialog;
};

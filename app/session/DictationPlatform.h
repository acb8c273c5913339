#pragma once

#include "Clock.h"
#include "AccessibilityTrust.h"
#include "ApplicationWorkspace.h"
#include "AudioInput.h"
#include "BlockingCalls.h"
#include "Clipboard.h"
#include "MicrophonePermission.h"
#include "PasteKeyPoster.h"
#include "ProgramActivation.h"
#include "SaveDialog.h"
#include "SecretStore.h"
#include "UrlOpener.h"
#include "WebSocketConnection.h"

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
    platform::BlockingCalls &blockingCalls;
};

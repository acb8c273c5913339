#pragma once

#include "session/DictationPlatform.h"
#include "FakeAccessibilityTrust.h"
#include "FakeApplicationWorkspace.h"
#include "FakeAudioInput.h"
#include "FakeClipboard.h"
#include "FakeMicrophonePermission.h"
#include "FakePasteKeyPoster.h"
#include "FakeProgramActivation.h"
#include "FakeSaveDialog.h"
#include "FakeSecretStore.h"
#include "FakeWebSocket.h"
#include "InlineBlockingCalls.h"
#include "ManualClock.h"
#include "RecordingUrlOpener.h"

// The test doubles of everything the dictation session needs, ready to hand to a model.
// Only for tests that link the app library.
struct TestDictationPlatform
{
    FakeMicrophonePermission microphone;
    FakeApplicationWorkspace workspace;
    FakeProgramActivation programActivation;
    FakeClipboard clipboard;
    FakeAccessibilityTrust accessibility;
    FakePasteKeyPoster pasteKeys;
    FakeAudioInputFactory audioInputs;
    FakeWebSocketFactory webSockets;
    ManualClock clock;
    FakeSecretStore secrets;
    RecordingUrlOpener browser;
    FakeSaveDialog saveDialog;
    InlineBlockingCalls blockingCalls;

    DictationPlatform platform() { return platform(secrets); }
    // The doubles with a secret store of the test's choice, such as the real one.
    DictationPlatform platform(platform::SecretStore &secretStore)
    {
        return {microphone, workspace, programActivation, clipboard, accessibility, pasteKeys, audioInputs, webSockets,
                clock, secretStore, browser, saveDialog, blockingCalls};
    }
};

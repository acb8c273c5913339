#pragma once

#include "FakeAccessibilityTrust.h"
#include "FakeApplicationWorkspace.h"
#include "FakeAudioInput.h"
#include "FakeClipboard.h"
#include "FakeMicrophonePermission.h"
#include "FakePasteKeyPoster.h"
#include "FakeProgramActivation.h"
#include "FakeRunningApplication.h"
#include "FakeSaveDialog.h"
#include "FakeSecretStore.h"
#include "ManualClock.h"
#include "QtWebSocketFactory.h"
#include "RecordingUrlOpener.h"
#include "SpeechServicePeer.h"
#include "ThreadPoolBlockingCalls.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <random>

// Runs complete dictation sessions through one model against the local speech peer. Each session
// gets a misbehaviour of the peer and a user's timing (stop, cancel, retry) from a seeded
// generator, so a run can be repeated exactly; after each one it checks what must always hold:
// the session ends idle or failed with one of the program's texts, the kept recording is exactly
// what the capture produced, a retry uploads exactly that recording, and text is pasted at most
// once and never after a cancel. Runs on the GUI thread of a QGuiApplication.
class SessionSoak
{
public:
    explicit SessionSoak(quint32 seed);
    ~SessionSoak();

    // Plays session number `index` (its plan comes from the seed and the index alone) and returns
    // every broken rule, each with the session's plan; empty when all held.
    QStringList runSession(int index);

    // What the plan of the last session was, readable.
    QString lastPlan() const { return m_plan; }

private:
    struct Plan;
    struct Observed;

    Plan planFor(int index) const;
    SpeechServicePeer::Script scriptFor(const Plan &plan) const;
    void speak(int buffers, Observed &observed);
    // Lets the session run until it is no longer busy, moving the clock on when it waits for a
    // deadline; false when it never ends.
    bool settle(const Plan &plan);
    void check(const Plan &plan, Observed &observed, QStringList &violations);
    void retryAndCheck(const Plan &plan, QStringList &violations);

    const quint32 m_seed;
    SpeechServicePeer m_peer;
    FakeMicrophonePermission m_microphone;
    FakeApplicationWorkspace m_workspace;
    std::shared_ptr<FakeRunningApplication> m_target;
    FakeProgramActivation m_programActivation;
    FakeClipboard m_clipboard;
    FakeAccessibilityTrust m_accessibility;
    FakePasteKeyPoster m_pasteKeys;
    FakeAudioInputFactory m_audioInputs;
    platform::QtWebSocketFactory m_webSockets;
    ManualClock m_clock;
    FakeSecretStore m_secrets;
    RecordingUrlOpener m_browser;
    FakeSaveDialog m_saveDialog;
    platform::ThreadPoolBlockingCalls m_blockingCalls;
    QTemporaryDir m_folder;
    QSettings m_settings;
    PreferenceStore m_preferences;
    std::unique_ptr<DictationModel> m_model;
    std::vector<std::vector<float>> m_tones;
    int m_spoken = 0;
    QString m_plan;
};

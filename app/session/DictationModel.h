#pragma once

#include "ChunkStream.h"
#include "DictationIndicator.h"
#include "DictationShortcut.h"
#include "Result.h"
#include "TaskHandle.h"
#include "TranscriptAccumulator.h"
#include "TranscriptEvent.h"

#include "config/ServiceConfiguration.h"
#include "session/ApiKey.h"
#include "session/DictationPlatform.h"
#include "session/SessionPreferences.h"
#include "session/SpeechRoute.h"
#include "session/TranscriptDelivery.h"
#include "subscription/SubscriptionAccount.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AudioCapture;
class OneShotUpload;
class OwnKeyRoute;
class SubscriptionRoute;
class PreferenceStore;
class StreamingRun;
class QNetworkAccessManager;

// The one session controller of the application, as a front: the views, the shell and the tests
// use its properties, signals and operations, and it hands the work to the parts it owns, which
// hear of each other only through it:
//   SessionPreferences   the stored choices: language, vocabulary, auto-paste, route, shortcut
//   ApiKey               the user's own key: the start-up load, save, session-only key, read
//                        again, delete
//   SpeechRoute          the way to the service, OwnKeyRoute or SubscriptionRoute, chosen in
//                        route() alone: its requests, its refusal texts, whether recording can start
//   SubscriptionAccount  the relay service's account
//   StreamingRun         one streaming session: the capture's start, the socket, the latch, the
//                        sender, the receiver with the transcript so far, the deadlines
//   TranscriptDelivery   the clipboard, the wait for the target application and the paste
// The model itself keeps the phase of the current dictation, what the user sees of it (status,
// indicator, transcript, level and clock), the kept recording with its retry, export and discard,
// and the session generation that makes every late callback of an ended session harmless.
// Lives on the GUI thread; every change of an observable property is announced by its signal,
// only when the value changed.
class DictationModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(DictationIndicator indicator READ indicator WRITE setIndicator NOTIFY indicatorChanged)
    Q_PROPERTY(QString transcript READ transcript WRITE setTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY hasKeyChanged)
    Q_PROPERTY(bool isLoadingCredentials READ isLoadingCredentials NOTIFY isLoadingCredentialsChanged)
    Q_PROPERTY(bool keyIsPersistent READ keyIsPersistent NOTIFY keyIsPersistentChanged)
    Q_PROPERTY(bool isWaitingForKeyring READ isWaitingForKeyring NOTIFY isWaitingForKeyringChanged)
    Q_PROPERTY(std::optional<QString> keyError READ keyError NOTIFY keyErrorChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool hasBackup READ hasBackup NOTIFY hasBackupChanged)
    Q_PROPERTY(bool shortcutAvailable READ shortcutAvailable WRITE setShortcutAvailable NOTIFY shortcutAvailableChanged)
    Q_PROPERTY(DictationShortcut shortcutChoice READ shortcutChoice WRITE setShortcutChoice NOTIFY shortcutChoiceChanged)
    Q_PROPERTY(std::optional<QString> shortcutError READ shortcutError WRITE setShortcutError NOTIFY shortcutErrorChanged)
    Q_PROPERTY(QString shortcutBinding READ shortcutBinding WRITE setShortcutBinding NOTIFY shortcutBindingChanged)
    Q_PROPERTY(bool useSubscription READ useSubscription WRITE setUseSubscription NOTIFY useSubscriptionChanged)
    Q_PROPERTY(SubscriptionAccount *subscription READ subscription CONSTANT)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString vocabulary READ vocabulary WRITE setVocabulary NOTIFY vocabularyChanged)
    Q_PROPERTY(bool autoPaste READ autoPaste WRITE setAutoPaste NOTIFY autoPasteChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY canRecordChanged)
    Q_PROPERTY(QString clock READ clock NOTIFY clockChanged)

public:
    enum class Phase { idle, connecting, recording, finishing, failed };
    Q_ENUM(Phase)

    // Reads the saved API key; runs on a worker thread.
    using CredentialLoader = ApiKey::Loader;

    struct Options
    {
        // Whether preference changes are written to the store.
        bool persistPreferences = true;
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        // Whether the saved key is loaded in the background at start; with persisted
        // preferences this also restores the subscription's stored session.
        bool restoreCredential = false;
        // How that load reads the key; none: the secret store, never asking the user.
        CredentialLoader credentialLoader;
    };

    // `platform` and `preferences` must outlive the model; the secret store must also outlive its
    // calls, which the model does not wait for when it ends.
    DictationModel(const DictationPlatform &platform, PreferenceStore &preferences, Options options,
                   QObject *parent = nullptr);
    ~DictationModel() override;

    Phase phase() const { return m_phase; }
    DictationIndicator indicator() const { return m_indicator; }
    QString transcript() const { return m_transcript; }
    QString status() const { return m_status; }
    double elapsed() const { return m_elapsed; }
    float level() const { return m_level; }
    bool hasKey() const { return m_apiKey.hasKey(); }
    bool isLoadingCredentials() const { return m_apiKey.isLoading(); }
    bool keyIsPersistent() const { return m_apiKey.isPersistent(); }
    // A key operation of the user waits for the keyring, which may be showing its unlock prompt.
    bool isWaitingForKeyring() const { return m_apiKey.isBusy(); }
    std::optional<QString> keyError() const { return m_apiKey.error(); }
    bool showSettings() const { return m_showSettings; }
    bool hasBackup() const { return m_hasBackup; }
    // The kept recording: 16 kHz mono 16-bit PCM, empty when nothing is kept.
    QByteArray pcm() const { return m_pcm; }
    bool shortcutAvailable() const { return m_shortcutAvailable; }
    DictationShortcut shortcutChoice() const { return m_preferences.shortcutChoice(); }
    std::optional<QString> shortcutError() const { return m_shortcutError; }
    // The keys the desktop bound for the chosen shortcut, in its words, where they differ from
    // the choice; empty otherwise.
    QString shortcutBinding() const { return m_shortcutBinding; }
    // The shortcut as the user presses it: what the desktop bound, else the choice's title.
    QString shortcutTitle() const;
    bool useSubscription() const { return m_preferences.useSubscription(); }
    // The relay service's client; its changes are announced as subscriptionChanged().
    SubscriptionAccount *subscription() const { return m_subscription.get(); }
    QString language() const { return m_preferences.language(); }
    QString vocabulary() const { return m_preferences.vocabulary(); }
    bool autoPaste() const { return m_preferences.autoPaste(); }
    bool busy() const;
    bool canRecord() const;
    QString clock() const;
    // Whole seconds as minutes and seconds, "%02d:%02d"; minutes do not wrap.
    static QString clockText(double seconds);

    // Set by the views and the shell.
    void setIndicator(DictationIndicator indicator);
    void setTranscript(const QString &transcript);
    void setShowSettings(bool showSettings);
    void setShortcutAvailable(bool available);
    void setShortcutError(const std::optional<QString> &error);
    void setShortcutBinding(const QString &binding);

    // The stored preferences; every assignment is written to the store (when persisting).
    void setShortcutChoice(DictationShortcut choice);
    void setUseSubscription(bool useSubscription);
    void setLanguage(const QString &language);
    void setVocabulary(const QString &vocabulary);
    void setAutoPaste(bool autoPaste);

    // The shortcut's one entry point: starts, stops or cancels a dictation by phase.
    void toggle();
    void stop();
    void cancel();
    // Puts the transcript on the clipboard again.
    void copy();
    // The kept recording: transcribed again by a one-shot upload, saved as WAV, or discarded.
    void retry();
    void exportAudio();
    void clear();
    // Whether the level meter is refreshed; the shell follows the main window's visibility.
    void setMeterUpdatesEnabled(bool enabled);

    // Credential operations of the settings sheet. Each supersedes a start-up load still running.
    // Those that use the secret store return at once and do nothing while isWaitingForKeyring;
    // their outcome shows in the status and keyError once the store has answered.
    // Stores the key in the secret store and proves it by reading it back; may ask the user.
    // keyTaken() follows on success.
    void saveKey(const QString &key);
    // Takes the key for this run only; the secret store is neither read nor changed. Answers
    // whether the key was taken, as keyTaken() then tells too.
    bool useKeyForSession(const QString &key);
    // Reads the secret store again, letting it ask the user to unlock.
    void restoreKey();
    // Forgets the key; a stored key is also removed from the secret store.
    void deleteKey();

Q_SIGNALS:
    void phaseChanged();
    void indicatorChanged();
    void transcriptChanged();
    void statusChanged();
    void elapsedChanged();
    void levelChanged();
    void hasKeyChanged();
    void isLoadingCredentialsChanged();
    void keyIsPersistentChanged();
    void keyErrorChanged();
    void isWaitingForKeyringChanged();
    // A key the user typed was saved or taken for this run.
    void keyTaken();
    void showSettingsChanged();
    void hasBackupChanged();
    void shortcutAvailableChanged();
    void shortcutChoiceChanged();
    void shortcutErrorChanged();
    void shortcutBindingChanged();
    void useSubscriptionChanged();
    // Any change of the subscription account.
    void subscriptionChanged();
    void languageChanged();
    void vocabularyChanged();
    void autoPasteChanged();
    void busyChanged();
    void canRecordChanged();
    void clockChanged();

private:
    // Session control.
    void start();
    void settleMicrophonePermission(std::function<void(bool)> answer);
    void finishStart(const QUuid &id, bool permitted);
    void fail(const QString &status);
    void cleanup();
    void saveCapture();
    QUuid renewGeneration();

    // The streaming run's opening, and the recording it starts.
    void openSession(const QUuid &id);
    void recordingStarted(const QUuid &id, std::unique_ptr<AudioCapture> capture);

    // Retry of the kept recording.
    void runRetry(const QUuid &id, const TaskHandle &task);
    void finishRetry(const QUuid &id, const TaskHandle &task, const Result<QString> &text);

    // Completion and delivery.
    void complete(const QString &text);
    void finishCopied(const QString &status);
    void paste(const std::shared_ptr<platform::RunningApplication> &target);

    // Level meter and clock.
    void startMeterUpdates(const QUuid &id);
    void updateMeter();
    void stopMeterTimer();

    // The speech route the user chose; the only place that tells the two apart.
    SpeechRoute &route() const;
    // Announces canRecord when what the chosen route says has moved.
    void followCanRecord();

    // What the model makes of the key's news.
    void connectKey();
    void keyLoadFinished(const std::optional<QString> &failure, bool startRequested);

    // Observable state, announced only on change.
    void setPhase(Phase phase);
    void setStatus(const QString &status);
    void setElapsed(double elapsed);
    void setLevel(float level);
    void setHasBackup(bool hasBackup);

    DictationPlatform m_platform;
    const ServiceConfiguration m_configuration;
    SessionPreferences m_preferences;

    Phase m_phase = Phase::idle;
    DictationIndicator m_indicator = DictationIndicator::hidden;
    QString m_transcript;
    QString m_status;
    double m_elapsed = 0;
    float m_level = 0;
    bool m_showSettings = false;
    bool m_hasBackup = false;
    bool m_shortcutAvailable = false;
    std::optional<QString> m_shortcutError;
    QString m_shortcutBinding;
    // The account's HTTP session comes first, so that the account goes before it.
    std::unique_ptr<QNetworkAccessManager> m_subscriptionNetwork;
    std::unique_ptr<SubscriptionAccount> m_subscription;
    QMetaObject::Connection m_subscriptionChanges;
    std::unique_ptr<AudioCapture> m_capture;
    ApiKey m_apiKey;
    TranscriptDelivery m_delivery;
    std::unique_ptr<OwnKeyRoute> m_ownKeyRoute;
    std::unique_ptr<SubscriptionRoute> m_subscriptionRoute;
    // canRecord as last announced.
    bool m_canRecord = false;
    QByteArray m_pcm;
    // The capture's start, socket, latch, sender, receiver, transcript and deadline of the running
    // streaming session: from its opening until cleanup(), which ends them together. Always there
    // while the phase is recording, and after a stop until the session ends.
    std::unique_ptr<StreamingRun> m_run;
    // The HTTP session of a running retry; cleanup() ends it.
    std::unique_ptr<OneShotUpload> m_retrySession;
    // The start queued by toggle() or the retry request queued by retry(); cancel() ends either.
    std::optional<TaskHandle> m_queuedOperation;
    // The level meter's repeating timer while recording.
    std::optional<TaskHandle> m_meterTimer;
    bool m_meterUpdatesEnabled = true;
    QUuid m_generation = QUuid::createUuid();
    std::shared_ptr<platform::RunningApplication> m_target;
    QString m_sessionLanguage;
    QString m_sessionVocabulary;
};

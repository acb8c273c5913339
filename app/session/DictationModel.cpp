#include "session/DictationModel.h"

#include "ObservableProperty.h"
#include "STTRequest.h"
#include "session/AudioCapture.h"
#include "session/OneShotUpload.h"
#include "session/OwnKeyRoute.h"
#include "session/StreamingRun.h"
#include "session/SubscriptionRoute.h"
#include "subscription/SubscriptionAccount.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr double bytesPerSecond = 32000; // 16 kHz, 16-bit, mono
constexpr auto meterInterval = 100ms;

using ObservableProperty::update;
// The derived values and the properties they follow: busy the phase, the clock the elapsed time.
constexpr ObservableProperty::Derived<DictationModel, bool> busyValue{&DictationModel::busy,
                                                                      &DictationModel::busyChanged};
constexpr ObservableProperty::Derived<DictationModel, QString> clockValue{&DictationModel::clock,
                                                                          &DictationModel::clockChanged};

qint64 wholeSeconds(double seconds)
{
    return qint64(std::floor(seconds));
}
}

DictationModel::DictationModel(const DictationPlatform &platform, PreferenceStore &preferences, Options options,
                               QObject *parent)
    : QObject(parent), m_platform(platform), m_configuration(std::move(options.configuration)),
      m_preferences(preferences, options.persistPreferences), m_status(u"Ready when you are."_s),
      m_apiKey(platform.secrets, m_configuration.appId, platform.programActivation, platform.blockingCalls),
      m_delivery({platform.clipboard, platform.workspace, platform.accessibility, platform.pasteKeys, platform.clock}),
      m_sessionLanguage(u"de"_s)
{
    m_subscriptionNetwork = std::make_unique<QNetworkAccessManager>();
    const bool restoreSession = options.restoreCredential && options.persistPreferences;
    m_subscription = std::make_unique<SubscriptionAccount>(
        restoreSession, SubscriptionAccount::configuredURL(m_configuration),
        SubscriptionAccount::Services{*m_subscriptionNetwork, platform.secrets, platform.browser,
                                      platform.blockingCalls, m_configuration.tls,
                                      m_configuration.paymentHosts, m_configuration.appId});
    // Observing the model is enough: every change of the account is one of the model's.
    m_subscriptionChanges = connect(m_subscription.get(), &SubscriptionAccount::changed, this,
                                    &DictationModel::subscriptionChanged);
    m_ownKeyRoute = std::make_unique<OwnKeyRoute>(m_apiKey, m_configuration);
    m_subscriptionRoute = std::make_unique<SubscriptionRoute>(*m_subscription);
    m_canRecord = canRecord();
    connect(m_subscription.get(), &SubscriptionAccount::canRecordChanged, this, &DictationModel::followCanRecord);

    connectKey();
    if (options.restoreCredential) {
        m_apiKey.loadInBackground(std::move(options.credentialLoader));
        if (route().usesApiKey())
            setStatus(u"Loading your API key…"_s);
    }
}

DictationModel::~DictationModel()
{
    disconnect(m_subscriptionChanges);
    // Release the network side and the timers; no callback of theirs may outlive the model.
    cleanup();
    stopMeterTimer();
    if (m_queuedOperation)
        m_queuedOperation->cancel();
}

// MARK: Derived values

bool DictationModel::busy() const
{
    return m_phase == Phase::connecting || m_phase == Phase::recording || m_phase == Phase::finishing;
}

bool DictationModel::canRecord() const
{
    return route().canRecord();
}

SpeechRoute &DictationModel::route() const
{
    if (useSubscription())
        return *m_subscriptionRoute;
    return *m_ownKeyRoute;
}

void DictationModel::followCanRecord()
{
    update(*this, m_canRecord, canRecord(), &DictationModel::canRecordChanged);
}

QString DictationModel::clock() const
{
    return clockText(m_elapsed);
}

QString DictationModel::clockText(double seconds)
{
    const qint64 whole = wholeSeconds(seconds);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

// MARK: Observable state

void DictationModel::setPhase(Phase phase)
{
    update(*this, m_phase, phase, &DictationModel::phaseChanged, busyValue);
}

void DictationModel::setIndicator(DictationIndicator indicator)
{
    update(*this, m_indicator, indicator, &DictationModel::indicatorChanged);
}

void DictationModel::setTranscript(const QString &transcript)
{
    update(*this, m_transcript, transcript, &DictationModel::transcriptChanged);
}

void DictationModel::setStatus(const QString &status)
{
    update(*this, m_status, status, &DictationModel::statusChanged);
}

void DictationModel::setElapsed(double elapsed)
{
    update(*this, m_elapsed, elapsed, &DictationModel::elapsedChanged, clockValue);
}

void DictationModel::setLevel(float level)
{
    update(*this, m_level, level, &DictationModel::levelChanged);
}

void DictationModel::setShowSettings(bool showSettings)
{
    update(*this, m_showSettings, showSettings, &DictationModel::showSettingsChanged);
}

void DictationModel::setHasBackup(bool hasBackup)
{
    update(*this, m_hasBackup, hasBackup, &DictationModel::hasBackupChanged);
}

void DictationModel::setShortcutAvailable(bool available)
{
    update(*this, m_shortcutAvailable, available, &DictationModel::shortcutAvailableChanged);
}

void DictationModel::setShortcutError(const std::optional<QString> &error)
{
    update(*this, m_shortcutError, error, &DictationModel::shortcutErrorChanged);
}

void DictationModel::setShortcutBinding(const QString &binding)
{
    update(*this, m_shortcutBinding, binding, &DictationModel::shortcutBindingChanged);
}

QString DictationModel::shortcutTitle() const
{
    return m_shortcutBinding.isEmpty() ? shortcutChoice().title() : m_shortcutBinding;
}

// MARK: Preferences

void DictationModel::setShortcutChoice(DictationShortcut choice)
{
    if (m_preferences.setShortcutChoice(choice))
        Q_EMIT shortcutChoiceChanged();
}

void DictationModel::setUseSubscription(bool useSubscription)
{
    if (!m_preferences.setUseSubscription(useSubscription))
        return;
    Q_EMIT useSubscriptionChanged();
    followCanRecord();
}

void DictationModel::setLanguage(const QString &language)
{
    if (m_preferences.setLanguage(language))
        Q_EMIT languageChanged();
}

void DictationModel::setVocabulary(const QString &vocabulary)
{
    if (m_preferences.setVocabulary(vocabulary))
        Q_EMIT vocabularyChanged();
}

void DictationModel::setAutoPaste(bool autoPaste)
{
    if (m_preferences.setAutoPaste(autoPaste))
        Q_EMIT autoPasteChanged();
}

// MARK: Key

void DictationModel::connectKey()
{
    connect(&m_apiKey, &ApiKey::hasKeyChanged, this, [this] {
        Q_EMIT hasKeyChanged();
        followCanRecord();
    });
    connect(&m_apiKey, &ApiKey::isLoadingChanged, this, &DictationModel::isLoadingCredentialsChanged);
    connect(&m_apiKey, &ApiKey::isPersistentChanged, this, &DictationModel::keyIsPersistentChanged);
    connect(&m_apiKey, &ApiKey::isBusyChanged, this, &DictationModel::isWaitingForKeyringChanged);
    connect(&m_apiKey, &ApiKey::errorChanged, this, &DictationModel::keyErrorChanged);
    connect(&m_apiKey, &ApiKey::loadFinished, this, &DictationModel::keyLoadFinished);
}

void DictationModel::keyLoadFinished(const std::optional<QString> &failure, bool startRequested)
{
    // On the subscription's route the key's load leaves the status alone.
    const bool usesKey = route().usesApiKey();
    if (usesKey)
        setStatus(failure ? *failure : hasKey() ? u"Ready when you are."_s : u"Add your API key to get started."_s);
    setShowSettings(usesKey && !hasKey());
    if (startRequested && hasKey())
        toggle();
}

void DictationModel::saveKey(const QString &key)
{
    m_apiKey.save(key, [this](const Result<void> &saved) {
        if (!saved) {
            setStatus(saved.error().description());
            return;
        }
        setStatus(u"API key saved and verified. Ready to dictate."_s);
        setShowSettings(false);
        Q_EMIT keyTaken();
    });
}

bool DictationModel::useKeyForSession(const QString &key)
{
    if (!m_apiKey.useForSession(key))
        return false;
    setStatus(u"API key ready for this session. Let’s dictate."_s);
    setShowSettings(false);
    Q_EMIT keyTaken();
    return true;
}

void DictationModel::restoreKey()
{
    m_apiKey.restore([this](const Result<void> &loaded) {
        if (!loaded) {
            setStatus(loaded.error().description());
            return;
        }
        setStatus(hasKey() ? u"API key loaded. Ready to dictate."_s
                           : u"No saved API key found. Add your key in Settings."_s);
        if (hasKey())
            setShowSettings(false);
    });
}

void DictationModel::deleteKey()
{
    m_apiKey.remove([this](const Result<void> &deleted) {
        if (!deleted) {
            setStatus(deleted.error().description());
            return;
        }
        setStatus(u"API key removed from Voxtrel."_s);
    });
}

// MARK: Session control

QUuid DictationModel::renewGeneration()
{
    m_generation = QUuid::createUuid();
    return m_generation;
}

void DictationModel::toggle()
{
    if (m_apiKey.isLoading() && route().usesApiKey()) {
        // The saved key is still being read: a press arms the start, a second one withdraws it.
        setStatus(m_apiKey.toggleStartAfterLoad() ? u"Recording will start once your API key is loaded…"_s
                                                  : u"Loading your API key…"_s);
        return;
    }
    if (m_phase == Phase::recording)
        return stop();
    if (m_phase == Phase::connecting)
        return cancel();
    if (busy())
        return;

    TaskHandle task;
    m_queuedOperation = task;
    QMetaObject::invokeMethod(
        this,
        [this, task] {
            // A start cancelled before it ran ends at this first wait.
            if (!task.isCancelled())
                start();
        },
        Qt::QueuedConnection);
}

void DictationModel::start()
{
    // A second start queued by a quick second press finds the first one's phase.
    if (busy())
        return;
    if (!canRecord()) {
        setShowSettings(true);
        m_platform.programActivation.bringToFront();
        return;
    }

    std::shared_ptr<platform::RunningApplication> frontmost = m_platform.workspace.frontmostApplication();
    if (frontmost && frontmost->processId() == m_platform.workspace.currentProcessId())
        frontmost.reset();
    m_target = frontmost;

    const QUuid id = renewGeneration();
    setPhase(Phase::connecting);
    setIndicator(DictationIndicator::connecting);
    setStatus(u"Getting your microphone and connection ready…"_s);

    settleMicrophonePermission([this, id](bool permitted) { finishStart(id, permitted); });
}

void DictationModel::settleMicrophonePermission(std::function<void(bool)> answer)
{
    using Status = platform::MicrophonePermission::Status;
    const Status status = m_platform.microphone.status();
    if (status == Status::notDetermined)
        m_platform.microphone.request(this, std::move(answer));
    else
        answer(status == Status::authorized);
}

void DictationModel::finishStart(const QUuid &id, bool permitted)
{
    if (m_generation != id)
        return; // cancelled meanwhile
    if (!permitted)
        return fail(u"Microphone access is off. Allow Voxtrel to use the microphone in your desktop’s privacy settings."_s);
    openSession(id);
}

void DictationModel::stop()
{
    if (m_phase != Phase::recording)
        return;
    setPhase(Phase::finishing);
    setStatus(u"Finishing your last words…"_s);
    setIndicator(DictationIndicator::transcribing);
    // Before the capture stops: the end of its audio is to be followed by the end-of-audio message.
    m_run->finish();
    saveCapture();
    // The words so far are on the clipboard even if the final event never comes.
    if (const QString heard = m_run->text(); !heard.isEmpty() && m_delivery.copy(heard))
        setStatus(u"Text copied. Finishing your last words…"_s);
}

void DictationModel::cancel()
{
    saveCapture();
    renewGeneration();
    cleanup();
    if (m_queuedOperation)
        m_queuedOperation->cancel();
    setPhase(Phase::idle);
    setStatus(m_hasBackup ? u"Stopped. Your audio stays available until the next recording."_s : u"Cancelled."_s);
    setIndicator(DictationIndicator::cancelled);
}

void DictationModel::fail(const QString &status)
{
    saveCapture();
    cleanup();
    renewGeneration();
    setPhase(Phase::failed);
    setStatus(status);
    setIndicator(DictationIndicator::failed);
    // A changed balance is shown.
    route().sessionEnded();
}

void DictationModel::cleanup()
{
    // The streaming run's end drops every callback of it that is still on its way.
    m_run.reset();
    m_retrySession.reset();
}

void DictationModel::saveCapture()
{
    if (m_capture) {
        m_pcm = m_capture->stop();
        setElapsed(double(m_pcm.size()) / bytesPerSecond);
        m_capture.reset();
    }
    setHasBackup(!m_pcm.isEmpty());
    stopMeterTimer();
    setLevel(0);
}

// MARK: Level meter and clock

void DictationModel::startMeterUpdates(const QUuid &id)
{
    if (!m_meterUpdatesEnabled)
        return;
    updateMeter();
    stopMeterTimer(); // at most one timer at a time
    m_meterTimer = m_platform.clock.every(meterInterval, this, [this, id] {
        if (m_generation == id && m_meterUpdatesEnabled && m_phase == Phase::recording)
            updateMeter();
    });
}

void DictationModel::updateMeter()
{
    float newLevel = 0;
    double newElapsed = m_elapsed;
    if (m_capture) {
        newLevel = m_capture->level();
        newElapsed = double(m_capture->byteCount()) / bytesPerSecond;
    }
    setLevel(newLevel);
    // Observers hear of the duration about once a second, not ten times.
    if (wholeSeconds(newElapsed) != wholeSeconds(m_elapsed))
        setElapsed(newElapsed);
}

void DictationModel::setMeterUpdatesEnabled(bool enabled)
{
    m_meterUpdatesEnabled = enabled;
    stopMeterTimer();
    if (enabled && m_phase == Phase::recording)
        startMeterUpdates(m_generation);
}

void DictationModel::stopMeterTimer()
{
    if (m_meterTimer) {
        m_meterTimer->cancel();
        m_meterTimer.reset();
    }
}

// MARK: Streaming session
// The streaming session of a dictation: its opening, and what the model makes of the run's news.
// The run itself (StreamingRun) holds the steps between.

void DictationModel::openSession(const QUuid &id)
{
    // The session and a later retry of its recording keep the language and terms of its start.
    m_sessionLanguage = language();
    m_sessionVocabulary = vocabulary();
    Result<QNetworkRequest> request = route().streamingRequest(m_sessionLanguage, m_sessionVocabulary);
    if (!request)
        return fail(request.error().description());

    // Each news of the run counts only for the session it belongs to.
    auto current = [this, id] { return m_generation == id; };
    m_run = std::make_unique<StreamingRun>(
        StreamingRun::Services{m_platform.clock, m_platform.webSockets, m_platform.audioInputs,
                               m_platform.blockingCalls},
        StreamingRun::Handlers{
            .recording =
                [this, id, current](std::unique_ptr<AudioCapture> capture) {
                    if (current())
                        recordingStarted(id, std::move(capture));
                },
            .transcript =
                [this, current](const QString &text) {
                    if (current())
                        setTranscript(text);
                },
            .done =
                [this, current](const QString &text) {
                    if (current())
                        complete(text);
                },
            .quotaExhausted =
                [this, current] {
                    if (!current())
                        return;
                    stop();
                    setStatus(u"Minute limit reached. Finishing your last words…"_s);
                },
            .failed =
                [this, current](const Error &error, std::optional<int> status) {
                    if (current())
                        fail(route().failureText(error, status));
                },
        });
    m_run->open(request.value());
}

void DictationModel::recordingStarted(const QUuid &id, std::unique_ptr<AudioCapture> capture)
{
    m_capture = std::move(capture);
    // From here on the earlier kept recording is gone.
    m_pcm.clear();
    setHasBackup(false);
    setElapsed(0);
    setPhase(Phase::recording);
    setStatus(u"Listening. Speak your mind."_s);
    setIndicator(DictationIndicator::recording);
    startMeterUpdates(id);
}

// MARK: Completion and delivery
// Completing a session: the text goes to the clipboard first, and is pasted into the target
// application when the user allows it. TranscriptDelivery does the work; this says what the user
// reads of it.

namespace {
const QString copiedStatus = u"Copied. Paste anywhere with Ctrl+V."_s;
}

void DictationModel::complete(const QString &text)
{
    saveCapture();
    cleanup();
    // The remaining minutes are current.
    route().sessionEnded();

    // Finishing until the delivery has ended, so the shortcut is ignored while a paste is pending.
    setPhase(Phase::finishing);
    if (TranscriptAccumulator::isBlank(text)) {
        setPhase(Phase::idle);
        setIndicator(DictationIndicator::empty);
        setStatus(u"No new speech detected. Your previous text and clipboard are unchanged."_s);
        return;
    }
    setTranscript(text);
    if (!m_delivery.copy(text)) {
        setPhase(Phase::failed);
        setIndicator(DictationIndicator::failed);
        setStatus(u"Your text is ready, but the clipboard is unavailable. Select and copy the text here."_s);
        return;
    }
    if (autoPaste() && m_target && !m_target->isTerminated()) {
        setIndicator(DictationIndicator::delivering);
        paste(m_target);
        return;
    }
    finishCopied(copiedStatus);
}

void DictationModel::finishCopied(const QString &status)
{
    setPhase(Phase::idle);
    setIndicator(DictationIndicator::copied);
    setStatus(status);
}

void DictationModel::paste(const std::shared_ptr<platform::RunningApplication> &target)
{
    if (!m_delivery.mayPaste())
        return finishCopied(u"Copied. Auto-paste needs keyboard control permission."_s);

    // A cancel or a new session abandons the paste through the generation.
    const QUuid id = m_generation;
    m_delivery.paste(target, [this, id] { return m_generation == id; }, [this, target](bool pasted) {
        if (!pasted)
            return finishCopied(copiedStatus);
        setStatus(u"Sent to "_s + target->localizedName().value_or(u"your app"_s) + u" and copied to your clipboard."_s);
        setPhase(Phase::idle);
        setIndicator(DictationIndicator::delivered);
    });
}

void DictationModel::copy()
{
    if (m_transcript.isEmpty())
        return;
    if (m_delivery.copy(m_transcript)) {
        setIndicator(DictationIndicator::copied);
        setStatus(copiedStatus);
    } else {
        setStatus(u"Couldn’t copy the text. Select it here and press Ctrl+C."_s);
    }
}

// MARK: The kept recording
// The kept recording after a session: a second transcription by one-shot upload, the WAV
// export and the discard.

namespace {

// The reply of the one-shot request: a JSON object whose string "text" is the whole transcript.
Result<QString> decodeTranscription(const QByteArray &reply)
{
    const QJsonValue text = QJsonDocument::fromJson(reply).object().value(u"text"_s);
    if (!text.isString())
        return Error::platform(u"JSON"_s, 0, u"The service’s reply holds no transcript text."_s);
    return text.toString();
}

// Written next to the target first and moved into place, so a failed write leaves nothing half-done.
Result<void> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return Error::platform(u"QSaveFile"_s, int(file.error()),
                           u"The recording couldn’t be saved to “%1”: %2."_s.arg(path, file.errorString()));
}

}

void DictationModel::retry()
{
    if (busy() || m_pcm.isEmpty())
        return;
    const QUuid id = renewGeneration();
    setPhase(Phase::finishing);
    setStatus(u"Transcribing your recording again…"_s);
    setIndicator(DictationIndicator::transcribing);

    TaskHandle task;
    m_queuedOperation = task;
    QMetaObject::invokeMethod(
        this,
        [this, id, task] {
            if (!task.isCancelled())
                runRetry(id, task);
        },
        Qt::QueuedConnection);
}

void DictationModel::runRetry(const QUuid &id, const TaskHandle &task)
{
    Result<SpeechRoute::Upload> upload = route().retryRequest(m_pcm, m_sessionLanguage, m_sessionVocabulary);
    if (!upload)
        return finishRetry(id, task, upload.error());

    m_retrySession = std::make_unique<OneShotUpload>(m_configuration.tls.configuration());
    m_retrySession->post(upload.value().request, upload.value().body,
                    [this, id, task](Result<OneShotUpload::Reply> reply) {
                        // The session has done its work; it goes once this callback has returned.
                        if (m_retrySession)
                            m_retrySession.release()->deleteLater();
                        if (!reply)
                            return finishRetry(id, task, reply.error());
                        const int status = reply.value().status;
                        if (status >= 200 && status <= 299)
                            return finishRetry(id, task, decodeTranscription(reply.value().body));
                        const Error httpError = Error::platform(
                            u"HTTP"_s, status, u"The server answered with HTTP status %1."_s.arg(status));
                        finishRetry(id, task, OndrelError{route().failureText(httpError, status)});
                    });
}

void DictationModel::finishRetry(const QUuid &id, const TaskHandle &task, const Result<QString> &text)
{
    if (m_generation != id || task.isCancelled())
        return;
    if (!text)
        return fail(route().failureText(text.error(), std::nullopt));
    // Text transcribed again is never pasted: the application it was meant for is long gone.
    m_target.reset();
    complete(text.value());
}

void DictationModel::exportAudio()
{
    if (m_pcm.isEmpty())
        return;
    // The dialog is modal; the recording it saves is the one kept when it opened.
    const QByteArray pcm = m_pcm;
    const std::optional<QString> location =
        m_platform.saveDialog.chooseLocation(u"Voxtrel-recording.wav"_s, {u"WAV audio"_s, u"wav"_s});
    if (!location || location->isEmpty())
        return;
    const Result<void> written = writeAtomically(*location, STTRequest::wav(pcm));
    setStatus(written ? u"Recording saved."_s : written.error().description());
}

void DictationModel::clear()
{
    if (busy() || m_pcm.isEmpty())
        return;
    m_pcm.clear();
    setHasBackup(false);
    setTranscript(QString());
    setElapsed(0);
    setIndicator(DictationIndicator::hidden);
    setStatus(u"Recording discarded."_s);
}

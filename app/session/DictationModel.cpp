#include "DictationModel.h"

#include "AudioCapture.h"
#include "OneShotUpload.h"
#include "PreferenceStore.h"
#include "subscription/SubscriptionAccount.h"

#include <QMetaObject>
#include <QNetworkAccessManager>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString languageKey = u"language"_s;
const QString vocabularyKey = u"vocabulary"_s;
const QString autoPasteKey = u"autoPaste"_s;
const QString useSubscriptionKey = u"useSubscription"_s;
const QString shortcutKey = u"dictationShortcut"_s;
// A language is a short code (the longest tags in use have about 35 characters); anything
// longer in the settings file is no language and reads as none stored.
constexpr qsizetype languageLengthLimit = 35;

constexpr double bytesPerSecond = 32000; // 16 kHz, 16-bit, mono
constexpr auto meterInterval = 100ms;

template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

qint64 wholeSeconds(double seconds)
{
    return qint64(std::floor(seconds));
}
}

DictationModel::DictationModel(const DictationPlatform &platform, PreferenceStore &preferences, Options options,
                               QObject *parent)
    : QObject(parent), m_platform(platform), m_preferences(preferences), m_configuration(std::move(options.configuration)),
      m_keyStore(platform.secrets, m_configuration.appId),
      m_persistPreferences(options.persistPreferences), m_status(u"Ready when you are."_s), m_sessionLanguage(u"de"_s)
{
    m_subscriptionNetwork = std::make_unique<QNetworkAccessManager>();
    const bool restoreSession = options.restoreCredential && m_persistPreferences;
    m_subscription = std::make_unique<SubscriptionAccount>(
        restoreSession, SubscriptionAccount::configuredURL(m_configuration),
        SubscriptionAccount::Services{*m_subscriptionNetwork, platform.secrets, platform.browser, m_configuration.tls,
                                      m_configuration.paymentHosts, m_configuration.appId});
    // Observing the model is enough: every change of the account is one of the model's.
    m_subscriptionChanges = connect(m_subscription.get(), &SubscriptionAccount::changed, this,
                                    &DictationModel::subscriptionChanged);
    connect(m_subscription.get(), &SubscriptionAccount::canRecordChanged, this, [this] {
        if (m_useSubscription)
            Q_EMIT canRecordChanged();
    });

    // Stored preferences, in this order; the shortcut is taken without writing it back, the
    // provider choice through its setter, which writes it back.
    m_language = m_preferences.string(languageKey, languageLengthLimit).value_or(u"de"_s);
    m_vocabulary = m_preferences.string(vocabularyKey).value_or(QString());
    m_autoPaste = m_preferences.boolean(autoPasteKey);
    m_shortcutChoice = m_persistPreferences ? DictationShortcut::restored(m_preferences.string(shortcutKey))
                                            : DictationShortcut(DictationShortcut::rightCommand);
    setUseSubscription(m_persistPreferences ? m_preferences.boolean(useSubscriptionKey) : false);

    if (options.restoreCredential) {
        // Without a loader of the caller's, the start-up load reads the store without any prompt.
        CredentialLoader loader = options.credentialLoader
                                      ? std::move(options.credentialLoader)
                                      : [keyStore = m_keyStore] { return keyStore.read(false); };
        loadCredentialsInBackground(std::move(loader));
    }
}

DictationModel::~DictationModel()
{
    disconnect(m_subscriptionChanges);
    // Release the network side and the timers; no callback of theirs may outlive the model.
    cleanup();
    stopMeterTimer();
    if (m_operation)
        m_operation->cancel();
    // The loader may use the platform the model was given, which need only outlive the model.
    m_credentialLoadTask.waitForFinished();
}

// MARK: Derived values

bool DictationModel::busy() const
{
    return m_phase == Phase::connecting || m_phase == Phase::recording || m_phase == Phase::finishing;
}

bool DictationModel::canRecord() const
{
    if (m_useSubscription)
        return m_subscription->canRecord();
    return m_hasKey;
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
    const bool wasBusy = busy();
    if (!assign(m_phase, phase))
        return;
    Q_EMIT phaseChanged();
    if (busy() != wasBusy)
        Q_EMIT busyChanged();
}

void DictationModel::setIndicator(DictationIndicator indicator)
{
    if (assign(m_indicator, indicator))
        Q_EMIT indicatorChanged();
}

void DictationModel::setTranscript(const QString &transcript)
{
    if (assign(m_transcript, transcript))
        Q_EMIT transcriptChanged();
}

void DictationModel::setStatus(const QString &status)
{
    if (assign(m_status, status))
        Q_EMIT statusChanged();
}

void DictationModel::setElapsed(double elapsed)
{
    const QString oldClock = clock();
    if (!assign(m_elapsed, elapsed))
        return;
    Q_EMIT elapsedChanged();
    if (clock() != oldClock)
        Q_EMIT clockChanged();
}

void DictationModel::setLevel(float level)
{
    if (assign(m_level, level))
        Q_EMIT levelChanged();
}

void DictationModel::setHasKey(bool hasKey)
{
    const bool couldRecord = canRecord();
    if (!assign(m_hasKey, hasKey))
        return;
    Q_EMIT hasKeyChanged();
    if (canRecord() != couldRecord)
        Q_EMIT canRecordChanged();
}

void DictationModel::setIsLoadingCredentials(bool loading)
{
    if (assign(m_isLoadingCredentials, loading))
        Q_EMIT isLoadingCredentialsChanged();
}

void DictationModel::setKeyIsPersistent(bool persistent)
{
    if (assign(m_keyIsPersistent, persistent))
        Q_EMIT keyIsPersistentChanged();
}

void DictationModel::setKeyError(const std::optional<QString> &error)
{
    if (assign(m_keyError, error))
        Q_EMIT keyErrorChanged();
}

void DictationModel::setShowSettings(bool showSettings)
{
    if (assign(m_showSettings, showSettings))
        Q_EMIT showSettingsChanged();
}

void DictationModel::setHasBackup(bool hasBackup)
{
    if (assign(m_hasBackup, hasBackup))
        Q_EMIT hasBackupChanged();
}

void DictationModel::setShortcutAvailable(bool available)
{
    if (assign(m_shortcutAvailable, available))
        Q_EMIT shortcutAvailableChanged();
}

void DictationModel::setShortcutError(const std::optional<QString> &error)
{
    if (assign(m_shortcutError, error))
        Q_EMIT shortcutErrorChanged();
}

// MARK: Preferences

void DictationModel::setShortcutChoice(DictationShortcut choice)
{
    if (assign(m_shortcutChoice, choice))
        Q_EMIT shortcutChoiceChanged();
    if (m_persistPreferences)
        m_preferences.setString(shortcutKey, m_shortcutChoice.rawValue());
}

void DictationModel::setUseSubscription(bool useSubscription)
{
    const bool couldRecord = canRecord();
    if (assign(m_useSubscription, useSubscription)) {
        Q_EMIT useSubscriptionChanged();
        if (canRecord() != couldRecord)
            Q_EMIT canRecordChanged();
    }
    if (m_persistPreferences)
        m_preferences.setBoolean(useSubscriptionKey, m_useSubscription);
}

void DictationModel::setLanguage(const QString &language)
{
    if (assign(m_language, language))
        Q_EMIT languageChanged();
    if (m_persistPreferences)
        m_preferences.setString(languageKey, m_language);
}

void DictationModel::setVocabulary(const QString &vocabulary)
{
    if (assign(m_vocabulary, vocabulary))
        Q_EMIT vocabularyChanged();
    if (m_persistPreferences)
        m_preferences.setString(vocabularyKey, m_vocabulary);
}

void DictationModel::setAutoPaste(bool autoPaste)
{
    if (assign(m_autoPaste, autoPaste))
        Q_EMIT autoPasteChanged();
    if (m_persistPreferences)
        m_preferences.setBoolean(autoPasteKey, m_autoPaste);
}

// MARK: Session control

QUuid DictationModel::renewGeneration()
{
    m_generation = QUuid::createUuid();
    return m_generation;
}

void DictationModel::toggle()
{
    if (m_isLoadingCredentials && !m_useSubscription) {
        // The saved key is still being read: a press arms the start, a second one withdraws it.
        m_startAfterCredentialLoad = !m_startAfterCredentialLoad;
        setStatus(m_startAfterCredentialLoad ? u"Recording will start once your API key is loaded…"_s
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
    m_operation = task;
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
        return fail(u"Microphone access is off. Enable Voxtrel in System Settings → Privacy & Security → Microphone."_s);
    openSession(id);
}

void DictationModel::stop()
{
    if (m_phase != Phase::recording)
        return;
    setPhase(Phase::finishing);
    setStatus(u"Finishing your last words…"_s);
    setIndicator(DictationIndicator::transcribing);
    saveCapture();
    // The words so far are on the clipboard even if the final event never comes.
    if (!m_accumulator.text().isEmpty() && putOnClipboard(m_accumulator.text()))
        setStatus(u"Text copied. Finishing your last words…"_s);
    armTimeout(25, m_generation, u"The response is taking too long. You can retry this recording."_s);
}

void DictationModel::cancel()
{
    saveCapture();
    renewGeneration();
    cleanup();
    if (m_operation)
        m_operation->cancel();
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
    if (m_useSubscription)
        m_subscription->refresh(false);
}

void DictationModel::cleanup()
{
    if (m_readiness) {
        m_readiness->cancel();
        m_readiness.reset();
    }
    for (std::optional<TaskHandle> *task : {&m_deadline, &m_sender, &m_receiver}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    if (m_socket) {
        m_socket->close(1000);
        m_socket.reset();
    }
    m_session.reset();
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
    m_timer = m_platform.clock.every(meterInterval, this, [this, id] {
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
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

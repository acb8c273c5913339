/*
 * Runs a long series of dictation sessions against a scripted speech service peer, each shaped by
 * a plan drawn from the seed and the session index. Every broken rule is reported as text prefixed
 * with that plan. runSession sets the peer's script, starts the model, speaks synthetic tones
 * while it records and ends by stop or cancel. It then waits for the session to settle while
 * advancing a test clock, and check compares the final phase, status, paste count and kept
 * recording with what was observed; a failed session may then go through retryAndCheck. The model,
 * peer, tone counter and kept recording carry over between sessions, so each session notes the
 * kept audio it starts from and clears the peer's held answers before returning.
 */
#include "SessionSoak.h"

#include "PCMEncoder.h"
#include "StatusTexts.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Behaviour = SpeechServicePeer::Behaviour;
using Phase = DictationModel::Phase;

namespace {

// Matches the capture format given to the audio inputs and the observer's encoder, and sizes each
// tone at a tenth of a second: 16000 / 10 = 1600 samples.
constexpr int sampleRate = 16000;
const QString targetName = u"Soak Target"_s;
const QString peerError = u"The local peer had a problem."_s;
const QString transcribedAgain = u"Transcribed again."_s;

enum class Fault {
    none,
    refusal,
    slowHandshake,
    silentHandshake,
    neverCreated,
    lateDone,
    neverDone,
    errorEvent,
    errorWithoutMessage,
    garbageFrame,
    missingType,
    drop,
    earlyClose,
    stopsReading,
    quota,
};
// Indexed by Fault, so its order must match the enum's; its size, 15, is the number of faults that
// sessions cycle through.
constexpr std::array faultNames{"none",     "refusal",      "slow handshake", "silent handshake", "never created",
                                "late done", "never done",  "error event",    "error without message",
                                "garbage frame", "missing type", "drop", "early close", "stops reading", "quota"};
constexpr int faultCount = int(faultNames.size());

enum class Ending { stop, cancelWhileConnecting, cancelWhileRecording, cancelWhileFinishing };
// Indexed by Ending; its size gives planFor the four endings to pick from.
constexpr std::array endingNames{"stop", "cancel while connecting", "cancel while recording",
                                 "cancel while finishing"};

// The status a refusal fault answers the handshake with, chosen per session.
constexpr std::array refusalCodes{401, 402, 403, 409, 413, 429, 500, 503};
// The status the peer gives a retry's upload; 200 fills two of the seven slots, so two picks in
// seven give a retry that should succeed.
constexpr std::array uploadStatuses{200, 200, 401, 402, 429, 500, 503};

// Every text a session may end with, by phase; a connection failure names its cause in between.
const QStringList idleTexts{
    StatusTexts::copied,
    u"Sent to "_s + targetName + u" and copied to your clipboard."_s,
    u"No new speech detected. Your previous text and clipboard are unchanged."_s,
    u"Cancelled."_s,
    u"Stopped. Your audio stays available until the next recording."_s,
};
// Any of these, or a connection failure message, is an accepted end for a failed session or a
// refused retry.
const QStringList failedTexts{
    u"xAI isn’t responding. Check your connection, API key and credits."_s,
    u"The response is taking too long. You can retry this recording."_s,
    u"xAI denied access. Check your API key and its permissions."_s,
    u"Not enough xAI credits. Add credits in the xAI Console."_s,
    u"A recording is already active on your account. Stop it first."_s,
    u"This recording exceeds your remaining minutes. Save it or retry with your own API key."_s,
    u"xAI rate limit reached. Wait a moment and try again."_s,
    u"xAI is currently unavailable."_s,
    u"xAI reported an error."_s,
    u"The connection is too slow. Your recording is available to retry."_s,
    peerError,
};

bool isConnectionFailure(const QString &status)
{
    // Only the fixed prefix and suffix are checked, so any cause text between them passes.
    return status.startsWith(u"Connection failed: "_s)
           && status.endsWith(u" Check your connection, API key and xAI credits."_s);
}

} // namespace

struct SessionSoak::Plan
{
    Fault fault = Fault::none;
    // Read only when the fault is a refusal, like closeAfterRefusal.
    int refusal = 401;
    bool closeAfterRefusal = false;
    // Whether the peer sends its events as binary frames.
    bool binaryEvents = false;
    Ending ending = Ending::stop;
    int buffersBefore = 0; // spoken before the ending
    int misbehaveAt = 1;   // the audio message at which a mid-stream fault strikes
    // Acted on only when the session ends failed with a kept recording.
    bool retry = false;
    // The status the retry's upload is answered with.
    int uploadStatus = 200;
};

struct SessionSoak::Observed
{
    // The capture's own conversion, applied to the buffers it was given while it listened.
    std::unique_ptr<PCMEncoder> encoder =
        PCMEncoder::create({sampleRate, 1, platform::AudioFormat::SampleType::float32});
    // Encoded bytes of each buffer pushed while the capture ran, in order.
    QByteArray captured;
    bool captureRan = false;  // whether the session reached recording
    QByteArray pcmBefore;     // the kept recording before the session
    int pastedBefore = 0;
    // The paste count at the moment of a cancel; set only when a cancel happened while the model
    // was busy.
    std::optional<int> pastedAtCancel;
};

SessionSoak::SessionSoak(quint32 seed)
    : m_seed(seed),
      m_target(std::make_shared<FakeRunningApplication>(777, targetName)),
      m_webSockets(SpeechServicePeer::clientTls()),
      m_settings(m_folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat),
      m_preferences(m_settings)
{
    // The frontmost application is the paste target, and its name appears in the delivered status
    // text.
    m_workspace.frontmost = m_target;
    m_audioInputs.control->format = {sampleRate, 1, platform::AudioFormat::SampleType::float32};
    // Tenths of a second, neighbours different, so that order and loss show in the bytes.
    m_tones.assign(23, std::vector<float>(sampleRate / 10));
    // Tone t is a sine at 200 + 41·t hertz with amplitude 0.3, so tone 0 is at 200 Hz and tone 22
    // at 1102 Hz.
    for (size_t tone = 0; tone < m_tones.size(); ++tone) {
        for (size_t i = 0; i < m_tones[tone].size(); ++i)
            m_tones[tone][i] = 0.3f * float(std::sin(2 * M_PI * (200 + 41 * double(tone)) * double(i) / sampleRate));
    }
    ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
    // Points the model at the local peer and its TLS settings instead of the build's host.
    configuration.apiHost = m_peer.apiHost();
    configuration.tls = SpeechServicePeer::clientTls();
    m_model = std::make_unique<DictationModel>(
        DictationPlatform{m_microphone, m_workspace, m_programActivation, m_clipboard, m_accessibility, m_pasteKeys,
                          m_audioInputs, m_webSockets, m_clock, m_secrets, m_browser, m_saveDialog, m_blockingCalls},
        m_preferences,
        DictationModel::Options{.persistPreferences = false, .configuration = configuration,
                                .restoreCredential = false, .credentialLoader = {}});
    // With auto paste on, a delivered transcript posts paste keys, which check counts.
    m_model->setAutoPaste(true);
    (void)m_model->useKeyForSession(u"test-key"_s);
}

SessionSoak::~SessionSoak() = default;

SessionSoak::Plan SessionSoak::planFor(int index) const
{
    // Each seed and index pair gives its own generator state, so any session's plan can be rebuilt
    // from the two numbers in its message. For seed 2 and index 5 the state is 2·1000003 + 5 =
    // 2000011; larger seeds wrap modulo 2^32.
    std::mt19937 random(m_seed * 1'000'003u + quint32(index));
    // A uniform pick in [0, count).
    const auto pick = [&random](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    Plan plan;
    // Every misbehaviour in turn, so that any run of that many sessions meets each one.
    plan.fault = Fault(index % faultCount);
    // The picks below happen in a fixed order; moving one changes every later pick for the same
    // seed and index.
    plan.refusal = refusalCodes[size_t(pick(int(refusalCodes.size())))];
    plan.closeAfterRefusal = pick(2) == 1;
    plan.binaryEvents = pick(2) == 1;
    plan.ending = Ending(pick(int(endingNames.size())));
    // Zero to 24 buffers, so some sessions end before any audio.
    plan.buffersBefore = pick(25);
    // A mid-stream fault strikes at audio message 1 to 8.
    plan.misbehaveAt = 1 + pick(8);
    plan.retry = pick(2) == 1;
    plan.uploadStatus = uploadStatuses[size_t(pick(int(uploadStatuses.size())))];
    return plan;
}

SpeechServicePeer::Script SessionSoak::scriptFor(const Plan &plan) const
{
    SpeechServicePeer::Script script;
    script.binaryEvents = plan.binaryEvents;
    script.uploadStatus = plan.uploadStatus;
    script.misbehaveAtAudioMessage = plan.misbehaveAt;
    // Each fault sets one script field, and none leaves the peer answering normally; the held
    // answers of slowHandshake and lateDone are released later by runSession or settle.
    switch (plan.fault) {
    case Fault::none: break;
    case Fault::refusal:
        script.behaviour = Behaviour::refuse;
        script.refusalStatus = plan.refusal;
        script.closeAfterRefusal = plan.closeAfterRefusal;
        break;
    case Fault::slowHandshake: script.holdHandshake = true; break;
    case Fault::silentHandshake: script.behaviour = Behaviour::silentHandshake; break;
    case Fault::neverCreated: script.behaviour = Behaviour::neverCreated; break;
    case Fault::lateDone: script.holdDone = true; break;
    case Fault::neverDone: script.behaviour = Behaviour::neverDone; break;
    case Fault::errorEvent: script.behaviour = Behaviour::errorWithMessage; break;
    case Fault::errorWithoutMessage: script.behaviour = Behaviour::errorWithoutMessage; break;
    case Fault::garbageFrame: script.behaviour = Behaviour::invalidJson; break;
    case Fault::missingType: script.behaviour = Behaviour::missingType; break;
    case Fault::drop: script.behaviour = Behaviour::dropMidStream; break;
    case Fault::earlyClose: script.behaviour = Behaviour::closeMidStream; break;
    case Fault::stopsReading: script.behaviour = Behaviour::slowReading; break;
    case Fault::quota: script.behaviour = Behaviour::quotaExhausted; break;
    }
    return script;
}

void SessionSoak::speak(int buffers, Observed &observed)
{
    // m_spoken advances only for buffers actually pushed, and keeps counting across sessions so
    // the tone sequence carries on.
    for (int b = 0; b < buffers; ++b, ++m_spoken) {
        bool listening = false;
        {
            // Reads running under the control's mutex before each buffer; once the capture has
            // stopped, no more buffers are spoken or counted.
            std::lock_guard lock(m_audioInputs.control->mutex);
            listening = m_audioInputs.control->running;
        }
        if (!listening)
            return;
        const std::vector<float> &tone = m_tones[size_t(m_spoken) % m_tones.size()];
        // Encoded next to the push, so captured holds exactly what the capture was given; a failed
        // encode adds nothing.
        if (auto encoded = observed.encoder->encode(tone.data(), qsizetype(tone.size())))
            observed.captured.append(encoded.value().data);
        m_audioInputs.control->push(tone);
        // Up to 2 ms of event processing lets the model take the buffer before the next one.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

bool SessionSoak::settle(const Plan &plan)
{
    // At most 40 rounds: the first waits 2000 ms and later ones 300 ms, capping real waiting at
    // 2000 + 39 × 300 = 13700 ms while the test clock moves up to 200 s.
    for (int round = 0; round < 40 && m_model->busy(); ++round) {
        if (processEventsUntil([&] { return !m_model->busy(); }, round == 0 ? 2000 : 300))
            return true;
        // Waiting on the peer: a held answer comes now, a missing one lets a deadline run out.
        if (plan.fault == Fault::lateDone)
            m_peer.releaseDone();
        if (plan.fault == Fault::slowHandshake) // a handshake that arrived after the first release
            m_peer.releaseHandshake();
        // Five seconds of test time per round lets the model's deadlines expire without real
        // waiting.
        m_clock.advance(5s);
    }
    // Also true when the model was not busy on entry.
    return !m_model->busy();
}

QStringList SessionSoak::runSession(int index)
{
    const Plan plan = planFor(index);
    // QString::arg fills the lowest unused placeholder, so the ninth call, with misbehaveAt, fills
    // %9 even though %9 appears early in the text.
    m_plan = u"session %1 of seed %2: fault %3 (code %4, at audio message %9), %5 after %6 buffers, retry %7 (upload %8)"_s
                 .arg(index)
                 .arg(m_seed)
                 .arg(QString::fromLatin1(faultNames[size_t(plan.fault)]))
                 .arg(plan.refusal)
                 .arg(QString::fromLatin1(endingNames[size_t(plan.ending)]))
                 .arg(plan.buffersBefore)
                 .arg(plan.retry ? u"yes"_s : u"no"_s)
                 .arg(plan.uploadStatus)
                 .arg(plan.misbehaveAt);
    m_peer.setScript(scriptFor(plan));

    Observed observed;
    // The kept recording from earlier sessions, which must stay unchanged if this one never
    // records.
    observed.pcmBefore = m_model->pcm();
    observed.pastedBefore = m_pasteKeys.posted;
    // Cancels only while busy, noting the paste count at that moment so check can spot a later
    // paste.
    const auto cancelNow = [&] {
        if (!m_model->busy())
            return;
        observed.pastedAtCancel = m_pasteKeys.posted;
        m_model->cancel();
    };

    bool recorded = false;
    // Records whether the phase ever reached recording, because by the time check runs it has
    // moved on.
    const QMetaObject::Connection watch = QObject::connect(m_model.get(), &DictationModel::phaseChanged, [&] {
        recorded = recorded || m_model->phase() == Phase::recording;
    });
    QStringList violations;
    m_model->toggle();
    // Events posted by toggle are handled before deciding how to end.
    drainPostedEvents();
    // Cancelled before any waiting, so the cancel lands while the model is connecting.
    if (plan.ending == Ending::cancelWhileConnecting) {
        cancelNow();
    } else if (!processEventsUntil([&] { return m_model->phase() != Phase::connecting; }, 10000)) {
        violations.append(u"the capture never started"_s);
    }
    // Audio and the stop or cancel happen only if recording started; a refused or failed start
    // goes straight to settle.
    if (m_model->phase() == Phase::recording) {
        speak(plan.buffersBefore, observed);
        // The held handshake is released only after speaking, so the buffers are pushed while the
        // peer's answer is still held.
        if (plan.fault == Fault::slowHandshake)
            m_peer.releaseHandshake();
        switch (plan.ending) {
        case Ending::stop:
        case Ending::cancelWhileFinishing:
            // A fault may already have ended the recording, so toggle stops only a session that is
            // still recording.
            if (m_model->phase() == Phase::recording)
                m_model->toggle();
            if (plan.ending == Ending::cancelWhileFinishing) {
                // Five ms lets the stop begin before the cancel arrives in the finishing phase.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                cancelNow();
            }
            break;
        case Ending::cancelWhileRecording: cancelNow(); break;
        case Ending::cancelWhileConnecting: break;
        }
    }
    if (!settle(plan))
        violations.append(u"the session never ended; status “%1”"_s.arg(m_model->status()));
    QObject::disconnect(watch);
    observed.captureRan = recorded;
    check(plan, observed, violations);
    // A retry runs only for a session that passed its checks, ended failed and kept audio.
    if (violations.isEmpty() && plan.retry && m_model->phase() == Phase::failed && m_model->hasBackup())
        retryAndCheck(plan, violations);
    // A capture start dropped by a cancel ends on a worker thread; the test microphone is shared
    // by every capture, so the next session waits for that end.
    if (plan.ending == Ending::cancelWhileConnecting)
        QThreadPool::globalInstance()->waitForDone();
    // The next session starts from a peer without held answers.
    m_peer.releaseHandshake();
    m_peer.releaseCreated();
    m_peer.releaseDone();
    m_peer.resumeReading();
    m_peer.forgetMessages();
    // Each violation is prefixed with the plan, so a failure message names the seed and index that
    // reproduce it.
    for (QString &violation : violations)
        violation = m_plan + u": "_s + violation;
    return violations;
}

void SessionSoak::check(const Plan &plan, Observed &observed, QStringList &violations)
{
    const Phase phase = m_model->phase();
    const QString status = m_model->status();
    // The session must end idle or failed with one of the known texts; any other phase means it
    // was left partway.
    if (phase == Phase::idle) {
        if (!idleTexts.contains(status))
            violations.append(u"ended idle with “%1”"_s.arg(status));
    } else if (phase == Phase::failed) {
        if (!failedTexts.contains(status) && !isConnectionFailure(status))
            violations.append(u"failed with “%1”"_s.arg(status));
    } else {
        violations.append(u"ended in phase %1"_s.arg(int(phase)));
    }

    // Counted from this session's start; more than one paste, a paste after a cancel, and a paste
    // in a failed session are each reported.
    const int pasted = m_pasteKeys.posted - observed.pastedBefore;
    if (pasted > 1)
        violations.append(u"pasted %1 times"_s.arg(pasted));
    if (observed.pastedAtCancel && m_pasteKeys.posted != *observed.pastedAtCancel)
        violations.append(u"pasted after the cancel"_s);
    if (pasted > 0 && phase == Phase::failed)
        violations.append(u"pasted in a failed session"_s);

    // Without a recording phase, the kept audio must be exactly what it was before.
    if (!observed.captureRan) {
        if (m_model->pcm() != observed.pcmBefore)
            violations.append(u"the kept recording changed without a capture"_s);
        return;
    }
    // The capture's recording ends with what its encoder still held.
    QByteArray expected = observed.captured;
    // The encoder's tail goes last, matching what the capture flushes when it finishes.
    if (auto tail = observed.encoder->finish())
        expected.append(tail.value());
    const QByteArray kept = m_model->pcm();
    if (kept != expected)
        violations.append(u"the kept recording (%1 bytes) is not what the capture produced (%2 bytes)"_s.arg(kept.size())
                              .arg(expected.size()));
    // hasBackup must be true exactly when the kept audio is nonempty.
    if (m_model->hasBackup() != !kept.isEmpty())
        violations.append(u"hasBackup does not match the kept recording"_s);

    // Without a fault on the peer's side, a stopped session is delivered whole.
    const bool clean = plan.fault == Fault::none || plan.fault == Fault::slowHandshake || plan.fault == Fault::lateDone;
    // Only in this case must the status be the delivered text at idleTexts index 1, with exactly
    // one paste and the peer's last stream carrying exactly the kept bytes.
    if (clean && plan.ending == Ending::stop) {
        if (status != idleTexts.at(1))
            violations.append(u"a clean session ended with “%1”"_s.arg(status));
        if (pasted != 1)
            violations.append(u"a clean session pasted %1 times"_s.arg(pasted));
        const QList<SpeechServicePeer::StreamRecord> streams = m_peer.streams();
        if (streams.isEmpty() || streams.constLast().audio() != kept)
            violations.append(u"the service received %1 bytes of the kept %2"_s
                                  .arg(streams.isEmpty() ? 0 : streams.constLast().audio().size())
                                  .arg(kept.size()));
    }
}

void SessionSoak::retryAndCheck(const Plan &plan, QStringList &violations)
{
    // The kept recording before retrying; the retry must upload it and leave it unchanged.
    const QByteArray kept = m_model->pcm();
    const qsizetype uploadsBefore = m_peer.uploads().size();
    const int pastedBefore = m_pasteKeys.posted;
    m_model->retry();
    if (!settle(plan)) {
        violations.append(u"the retry never ended"_s);
        return;
    }
    const QList<SpeechServicePeer::UploadRecord> uploads = m_peer.uploads();
    // Requires exactly one new upload; otherwise the remaining comparisons are skipped.
    if (uploads.size() != uploadsBefore + 1) {
        violations.append(u"the retry made %1 uploads"_s.arg(uploads.size() - uploadsBefore));
        return;
    }
    if (uploads.constLast().audio != kept)
        violations.append(u"the retry uploaded %1 bytes, not the kept %2"_s.arg(uploads.constLast().audio.size())
                              .arg(kept.size()));
    if (m_model->pcm() != kept)
        violations.append(u"the retry changed the kept recording"_s);
    // A retried transcript must not be pasted.
    if (m_pasteKeys.posted != pastedBefore)
        violations.append(u"a retry's text was pasted"_s);
    // A 200 upload must end idle with the peer's repeated transcript; any other status must end
    // failed with a known text.
    if (plan.uploadStatus == 200) {
        if (m_model->phase() != Phase::idle || m_model->transcript() != transcribedAgain)
            violations.append(u"a good retry ended with “%1”"_s.arg(m_model->status()));
    } else if (m_model->phase() != Phase::failed
               || !(failedTexts.contains(m_model->status()) || isConnectionFailure(m_model->status()))) {
        violations.append(u"a refused retry ended with “%1”"_s.arg(m_model->status()));
    }
}

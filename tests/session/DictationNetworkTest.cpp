// Whole dictation sessions through DictationModel over real TLS sockets to the local speech
// peer: the real web-socket adapter, the real one-shot upload, the real clipboard and a real
// AudioCapture fed by a fake input.
#include "session/DictationModel.h"
#include "FakeAccessibilityTrust.h"
#include "FakeApplicationWorkspace.h"
#include "FakeAudioInput.h"
#include "FakeMicrophonePermission.h"
#include "FakePasteKeyPoster.h"
#include "FakeProgramActivation.h"
#include "FakeRunningApplication.h"
#include "FakeSaveDialog.h"
#include "FakeSecretStore.h"
#include "ManualClock.h"
#include "session/PreferenceStore.h"
#include "RecordingUrlOpener.h"
#include "STTRequest.h"
#include "SpeechServicePeer.h"
#include "TestSupport.h"
#include "QtClipboard.h"
#include "QtWebSocketFactory.h"
#include "StatusTexts.h"
#include "ThreadPoolBlockingCalls.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using namespace std::chrono_literals;
using Behaviour = SpeechServicePeer::Behaviour;
using Phase = DictationModel::Phase;

namespace {

// Each spoken buffer holds a tenth of a second, 1600 samples. The tests count it as 3200 bytes of
// recorded pcm, so 100 buffers give 320000 bytes.
constexpr int sampleRate = 16000;
// Upper bound in milliseconds for every settle() wait. It is also the number of 1 ms sleeps in the
// spin before cancelling with the final event in flight.
constexpr int waitMs = 20000;
// Ending shared by every generic connection-failure status. isGeneric needs both this ending and
// the "Connection failed: " opening.
const QString genericEnd = u" Check your connection, API key and xAI credits."_s;
// Longer than any partial of a test gets, so that partial and final text always differ.
const QString finalText = u"One two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                          "fifteen sixteen seventeen eighteen nineteen twenty."_s;

bool isGeneric(const QString &status)
{
    return status.startsWith(u"Connection failed: "_s) && status.endsWith(genericEnd);
}

}

// Members are built in declaration order. That order matters: settings needs the temporary folder,
// preferences holds settings, and the model, declared after all the platform pieces it refers to,
// is destroyed before them.
class DictationNetworkTest : public ::testing::Test
{
protected:
    SpeechServicePeer peer;
    FakeMicrophonePermission microphone;
    FakeApplicationWorkspace workspace;
    FakeProgramActivation programActivation;
    platform::QtClipboard clipboard;
    FakeAccessibilityTrust accessibility;
    FakePasteKeyPoster pasteKeys;
    FakeAudioInputFactory audioInputs;
    platform::QtWebSocketConnection::Timeouts timeouts; // the program's own
    // Created in SetUp, because it needs the TLS configuration that points at the peer.
    std::unique_ptr<platform::QtWebSocketFactory> webSockets;
    ManualClock clock;
    FakeSecretStore secrets;
    RecordingUrlOpener browser;
    FakeSaveDialog saveDialog;
    platform::ThreadPoolBlockingCalls blockingCalls;
    QTemporaryDir folder;
    // An INI file inside the temporary folder, so no test touches the user's real settings.
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    PreferenceStore preferences{settings};
    std::unique_ptr<DictationModel> model;
    // Buffers pushed since the test began. speak() uses it to pick the next tone, and the tests
    // use it to size expected byte counts.
    int spokenBuffers = 0;

    // The fake input delivers mono float32 at 16 kHz. The clipboard gets a known text so tests can
    // prove a failed session left it alone. The build's service configuration is changed only in
    // host and TLS, to reach the local peer.
    void SetUp() override
    {
        audioInputs.control->format = {sampleRate, 1, platform::AudioFormat::SampleType::float32};
        QGuiApplication::clipboard()->setText(u"before the session"_s);
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        configuration.apiHost = peer.apiHost();
        configuration.tls = SpeechServicePeer::clientTls();
        webSockets = std::make_unique<platform::QtWebSocketFactory>(configuration.tls, timeouts);
        model = std::make_unique<DictationModel>(
            DictationPlatform{microphone, workspace, programActivation, clipboard, accessibility, pasteKeys,
                              audioInputs, *webSockets, clock, secrets, browser, saveDialog, blockingCalls},
            preferences, DictationModel::Options{.persistPreferences = false, .configuration = configuration,
                                                 .restoreCredential = false, .credentialLoader = {}});
        // A session key is required before any recording. "Bearer test-key" is then expected on
        // every request the peer logs.
        ASSERT_TRUE(model->useKeyForSession(u"test-key"_s));
    }

    static SpeechServicePeer::Script script(Behaviour behaviour = Behaviour::normal)
    {
        SpeechServicePeer::Script script;
        script.behaviour = behaviour;
        script.finalText = finalText;
        return script;
    }

    // toggle() starts asynchronously, so the test pumps events until the phase is recording and
    // prints the status if that never happens.
    void startRecording()
    {
        model->toggle();
        ASSERT_TRUE(processEventsUntil([&] { return model->phase() == Phase::recording; }, waitMs))
            << model->status().toStdString();
    }

    // The microphone hears `buffers` tenths of a second, neighbours different, so order matters.
    void speak(int buffers)
    {
        // Built once per process: 40 sine tones, 200 Hz plus 37 Hz per step, at amplitude 0.3,
        // each one buffer long. Because neighbouring buffers differ, any dropped or reordered
        // chunk changes the bytes the peer receives.
        static const std::vector<std::vector<float>> tones = [] {
            std::vector<std::vector<float>> list(40, std::vector<float>(sampleRate / 10));
            for (size_t tone = 0; tone < list.size(); ++tone) {
                const double frequency = 200 + 37 * double(tone);
                for (size_t i = 0; i < list[tone].size(); ++i)
                    list[tone][i] = 0.3f * float(std::sin(2 * M_PI * frequency * double(i) / sampleRate));
            }
            return list;
        }();
        // The tone index continues from earlier calls and wraps after 40 buffers, so the 41st
        // buffer of a test repeats the first tone.
        for (int b = 0; b < buffers; ++b, ++spokenBuffers)
            audioInputs.control->push(tones[size_t(spokenBuffers) % tones.size()]);
    }

    // Speaks `buffers` and lets the connection drain, until the service has everything or takes
    // nothing for a while.
    void speakAndDrain(int buffers)
    {
        speak(buffers);
        // Example: after 100 buffers, spoken is 320000 bytes, and draining stops once the peer
        // holds at least 307200 (four buffers of slack).
        const qint64 spoken = qint64(spokenBuffers) * 3200;
        qint64 received = peer.latestAudioBytes();
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        // Draining also stops when the session leaves recording or when 50 ms pass without the
        // peer's byte count moving, which is how a service that stops reading ends each burst.
        while (received < spoken - 4 * 3200 && model->phase() == Phase::recording && sinceProgress.elapsed() < 50) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (const qint64 now = peer.latestAudioBytes(); now != received) {
                received = now;
                sinceProgress.restart();
            }
        }
    }

    bool settle(const std::function<bool()> &condition) { return processEventsUntil(condition, waitMs); }

    bool failed()
    {
        return settle([&] { return model->phase() == Phase::failed; });
    }

    bool idle()
    {
        return settle([&] { return model->phase() == Phase::idle; });
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    // The first stream the peer saw, or an empty record if none has arrived yet.
    SpeechServicePeer::StreamRecord stream() const { return peer.streams().value(0); }

    // A failed session whose recording is kept.
    void failASession()
    {
        peer.setScript(script(Behaviour::errorWithMessage));
        startRecording();
        speak(10);
        ASSERT_TRUE(failed());
        ASSERT_FALSE(model->pcm().isEmpty());
    }

    // A completed session of `buffers` tenths of a second.
    void completeASession(int buffers)
    {
        peer.setScript(script());
        startRecording();
        speak(buffers);
        model->toggle();
        ASSERT_TRUE(idle()) << model->status().toStdString();
    }
};

// With "created" held back, the first ten buffers must wait in the model and still reach the peer
// in order after release. The test checks the request target, the authorization, the normal close,
// and that the peer's audio equals the recorded pcm byte for byte.
TEST_F(DictationNetworkTest, ASessionStreamsTheCapturedAudioAfterCreatedAndDeliversTheFinalText)
{
    SpeechServicePeer::Script held = script();
    held.holdCreated = true;
    peer.setScript(held);
    model->setVocabulary(u"Kubernetes"_s);
    startRecording();
    speak(10); // buffered: the service has not accepted the stream yet
    ASSERT_TRUE(settle([&] { return peer.streams().size() == 1; }));
    peer.releaseCreated();
    ASSERT_TRUE(settle([&] { return model->transcript().startsWith(u"One"_s); })) << "no live transcript";
    speak(5);
    model->toggle();
    ASSERT_TRUE(idle()) << model->status().toStdString();

    EXPECT_EQ(model->status(), copied);
    EXPECT_EQ(model->indicator(), DictationIndicator::copied);
    EXPECT_EQ(model->transcript(), finalText);
    EXPECT_EQ(clipboardText(), finalText);

    ASSERT_TRUE(settle([&] { return stream().ended; }));
    const SpeechServicePeer::StreamRecord record = stream();
    EXPECT_EQ(record.authorization, "Bearer test-key");
    EXPECT_TRUE(record.target.startsWith("/v1/stt?model=grok-voice-transcribe-2.0&encoding=pcm")) << record.target.data();
    // The vocabulary entry comes last in the query as a keyterm parameter.
    EXPECT_TRUE(record.target.endsWith("&keyterm=Kubernetes")) << record.target.data();
    EXPECT_EQ(record.closeCode, 1000);
    // In order: "transcript.created", then every chunk, then the end-of-audio message.
    ASSERT_FALSE(record.messages.isEmpty());
    // The first message of the exchange comes from the service, so no client message goes out
    // before "created".
    EXPECT_FALSE(record.messages.first().fromClient);
    EXPECT_EQ(record.eventTypes().value(0), "transcript.created");
    QList<SpeechServicePeer::Message> fromClient;
    for (const auto &message : record.messages) {
        if (message.fromClient)
            fromClient.append(message);
    }
    ASSERT_GE(fromClient.size(), 2);
    // Every client message but the last is binary audio. The last is the text message announcing
    // the end of audio.
    for (qsizetype i = 0; i + 1 < fromClient.size(); ++i)
        EXPECT_TRUE(fromClient[i].binary) << "message " << i;
    EXPECT_FALSE(fromClient.last().binary);
    EXPECT_EQ(fromClient.last().data, R"({"type":"audio.done"})");
    // At least 14 of the 15 buffers spoken, in bytes.
    EXPECT_GE(model->pcm().size(), 14 * 3200);
    EXPECT_EQ(record.audio(), model->pcm());
}

struct DoneReading
{
    const char *name;
    SpeechServicePeer::DoneText doneText;
    QString delivered;
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const DoneReading &reading, std::ostream *out)
{
    *out << reading.name;
}

class DictationDoneTextTest : public DictationNetworkTest, public ::testing::WithParamInterface<DoneReading>
{
};

const QString spokenText = u"so the plan is set for twenty five people next week we start"_s;
const QString formattedText = u"So the plan is set for 25 people. Next week we start."_s;

// The service commits utterances with speech-final events at its pauses; whatever its final event
// then carries (the whole text, the remainder or nothing), the delivered text holds every word once.
TEST_P(DictationDoneTextTest, ASessionWithPausesDeliversEveryUtteranceOnce)
{
    SpeechServicePeer::Script utterances = script();
    utterances.finalText = formattedText;
    utterances.spokenText = spokenText;
    utterances.wordsPerUtterance = 5;
    utterances.doneText = GetParam().doneText;
    peer.setScript(utterances);
    startRecording();
    speak(7);
    // The first utterance is committed; the stop comes in the middle of the second.
    ASSERT_TRUE(settle([&] { return model->transcript().startsWith(u"so the plan is set for"_s); }))
        << model->transcript().toStdString();
    model->toggle();
    ASSERT_TRUE(idle()) << model->status().toStdString();

    EXPECT_EQ(model->transcript(), GetParam().delivered);
    EXPECT_EQ(clipboardText(), GetParam().delivered);
    EXPECT_EQ(model->status(), copied);

    QStringList speechFinals;
    std::optional<QString> done;
    // Each message is parsed as JSON, but client messages and anything after "transcript.done" are
    // skipped. speechFinals therefore holds only the service's committed utterances, in order.
    for (const SpeechServicePeer::Message &message : stream().messages) {
        const QJsonObject event = QJsonDocument::fromJson(message.data).object();
        if (message.fromClient || done)
            continue;
        if (event.value(u"speech_final"_s).toBool())
            speechFinals.append(event.value(u"text"_s).toString());
        if (event.value(u"type"_s).toString() == u"transcript.done"_s)
            done = event.value(u"text"_s).toString();
    }
    ASSERT_TRUE(done);
    // With five words per utterance, the first committed utterance is the first five spoken words.
    EXPECT_EQ(speechFinals.value(0), u"so the plan is set"_s);
    // Shows the peer sent what each case claims. For whole, the final event carries the formatted
    // text. For remainder, the committed utterances plus the final text rebuild the spoken text.
    // For empty, the committed utterances alone do.
    switch (GetParam().doneText) {
    case SpeechServicePeer::DoneText::whole:
        EXPECT_EQ(*done, formattedText);
        break;
    case SpeechServicePeer::DoneText::remainder:
        EXPECT_EQ(speechFinals.join(u' ') + u' ' + *done, spokenText);
        break;
    case SpeechServicePeer::DoneText::empty:
        EXPECT_EQ(*done, QString());
        EXPECT_EQ(speechFinals.join(u' '), spokenText);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FinalEvents, DictationDoneTextTest,
    ::testing::Values(DoneReading{"wholeText", SpeechServicePeer::DoneText::whole, formattedText},
                      DoneReading{"remainderOnly", SpeechServicePeer::DoneText::remainder, spokenText},
                      DoneReading{"empty", SpeechServicePeer::DoneText::empty, spokenText}),
    [](const auto &info) { return std::string(info.param.name); });

// A dictation in one of the program's languages, pasted into an editor: the service commits its
// utterances, then its final event carries the whole text in its own formatting (numbers in
// digits), the remainder or nothing.
struct FinalTextCase
{
    const char *name;
    QString language;
    QString spoken;
    QString formatted;
    int wordsPerUtterance;
    SpeechServicePeer::DoneText doneText;
    QString delivered;
};

void PrintTo(const FinalTextCase &c, std::ostream *out)
{
    *out << c.name;
}

class DictationFinalTextTest : public DictationNetworkTest, public ::testing::WithParamInterface<FinalTextCase>
{
};

// The editor is in front and auto-paste is on, so a finished session must paste exactly once and
// name the editor in its status.
TEST_P(DictationFinalTextTest, IsDeliveredAndPastedOnce)
{
    const FinalTextCase &c = GetParam();
    SpeechServicePeer::Script dictation = script();
    dictation.spokenText = c.spoken;
    dictation.finalText = c.formatted;
    dictation.wordsPerUtterance = c.wordsPerUtterance;
    dictation.doneText = c.doneText;
    peer.setScript(dictation);
    const auto editor = std::make_shared<FakeRunningApplication>(77, u"Editor"_s);
    workspace.frontmost = editor;
    model->setAutoPaste(true);
    model->setLanguage(c.language);
    startRecording();
    // Words are spaces plus one, so this gives three buffers beyond one per word. For example,
    // "sieben Tage" has one space and gets five buffers.
    speak(int(c.spoken.count(u' ')) + 4); // every word heard, with audio to spare
    ASSERT_TRUE(settle([&] { return model->transcript() == c.spoken; })) << model->transcript().toStdString();
    model->toggle();
    // Once the final event has closed the session, the paste's short waits run on the test clock.
    ASSERT_TRUE(settle([&] { return stream().closeCode.has_value(); })) << model->status().toStdString();
    // Each poll advances the test clock by 25 ms, because the paste's short waits run on the
    // manual clock and would otherwise never expire.
    ASSERT_TRUE(settle([&] {
        clock.advance(25ms);
        return model->phase() == Phase::idle;
    })) << model->status().toStdString();

    EXPECT_EQ(model->transcript(), c.delivered);
    EXPECT_EQ(clipboardText(), c.delivered);
    EXPECT_EQ(model->status(), sentTo(u"Editor"_s));
    EXPECT_EQ(pasteKeys.attempts, 1);
    EXPECT_EQ(pasteKeys.posted, 1);
    // With no language set, no language parameter is sent. Otherwise the code appears between
    // ampersands, so it is neither the first nor the last query parameter.
    if (c.language.isEmpty())
        EXPECT_FALSE(stream().target.contains("language=")) << stream().target.data();
    else
        EXPECT_TRUE(stream().target.contains("&language=" + c.language.toUtf8() + "&")) << stream().target.data();
}

// A whole final event delivers the service's formatting, with digits and punctuation. Remainder
// and empty events deliver the committed lowercase words. A word count of nine puts the first
// German sentence in a single utterance, and five splits it into two.
INSTANTIATE_TEST_SUITE_P(
    Languages, DictationFinalTextTest,
    ::testing::Values(
        FinalTextCase{"GermanWholeWithDigits", u"de"_s, u"wir treffen uns um drei Uhr mit zwölf Leuten"_s,
                      u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s, 9, SpeechServicePeer::DoneText::whole,
                      u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s},
        FinalTextCase{"GermanWholeWithDigitsAfterTwoUtterances", u"de"_s,
                      u"wir treffen uns um drei Uhr mit zwölf Leuten"_s, u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s,
                      5, SpeechServicePeer::DoneText::whole, u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s},
        FinalTextCase{"GermanShortWholeWithDigits", u"de"_s, u"sieben Tage"_s, u"7 Tage."_s, 2,
                      SpeechServicePeer::DoneText::whole, u"7 Tage."_s},
        FinalTextCase{"GermanRemainder", u"de"_s, u"wir treffen uns um drei Uhr mit zwölf Leuten"_s,
                      u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s, 5, SpeechServicePeer::DoneText::remainder,
                      u"wir treffen uns um drei Uhr mit zwölf Leuten"_s},
        FinalTextCase{"GermanEmpty", u"de"_s, u"wir treffen uns um drei Uhr mit zwölf Leuten"_s,
                      u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s, 5, SpeechServicePeer::DoneText::empty,
                      u"wir treffen uns um drei Uhr mit zwölf Leuten"_s},
        FinalTextCase{"EnglishShortWhole", u"en"_s, u"okay see you"_s, u"OK, see you."_s, 3,
                      SpeechServicePeer::DoneText::whole, u"OK, see you."_s},
        FinalTextCase{"EnglishTimeOfDayWhole", u"en"_s, u"see you at nine am"_s, u"See you at 9 a.m."_s, 5,
                      SpeechServicePeer::DoneText::whole, u"See you at 9 a.m."_s},
        FinalTextCase{"DetectedMixedWhole", QString(), u"meeting um drei then lunch at twelve thirty"_s,
                      u"Meeting um 3, then lunch at 12:30."_s, 3, SpeechServicePeer::DoneText::whole,
                      u"Meeting um 3, then lunch at 12:30."_s}),
    [](const auto &info) { return std::string(info.param.name); });

struct Refusal
{
    int status;
    // Expected status for this HTTP status.
    QString text; // empty: the generic connection text
};

class DictationRefusalTest : public DictationNetworkTest, public ::testing::WithParamInterface<Refusal>
{
};

// The handshake is held until the peer has seen the stream, so five buffers are already recorded
// when the refusal comes. None of them may reach the peer, the recording must survive as a backup,
// and the connection must be closed.
TEST_P(DictationRefusalTest, ARefusedHandshakeShowsItsTextAndKeepsTheRecording)
{
    SpeechServicePeer::Script refusing = script(Behaviour::refuse);
    refusing.refusalStatus = GetParam().status;
    refusing.holdHandshake = true;
    peer.setScript(refusing);
    startRecording();
    speak(5);
    ASSERT_TRUE(settle([&] { return peer.streams().size() == 1; }));
    peer.releaseHandshake();
    ASSERT_TRUE(failed());

    if (GetParam().text.isEmpty()) {
        EXPECT_TRUE(isGeneric(model->status())) << model->status().toStdString();
        // A generic failure text still names the HTTP status it came from.
        EXPECT_TRUE(model->status().contains(QString::number(GetParam().status))) << model->status().toStdString();
    } else {
        EXPECT_EQ(model->status(), GetParam().text);
    }
    EXPECT_EQ(model->indicator(), DictationIndicator::failed);
    EXPECT_TRUE(model->hasBackup());
    EXPECT_GE(model->pcm().size(), 4 * 3200);
    EXPECT_TRUE(stream().audio().isEmpty());
    EXPECT_TRUE(settle([&] { return peer.openConnections() == 0; }));
}

// 404 is the only status here without its own text, so it gets the generic one.
INSTANTIATE_TEST_SUITE_P(
    Statuses, DictationRefusalTest,
    ::testing::Values(Refusal{401, deniedOwnKey},
                      Refusal{402, noCredits},
                      Refusal{403, deniedOwnKey},
                      Refusal{404, {}},
                      Refusal{409, alreadyRecording},
                      Refusal{413, exceedsMinutes},
                      Refusal{429, rateLimited},
                      Refusal{503, providerUnavailable}),
    [](const auto &info) { return std::to_string(info.param.status); });

struct Misbehaviour
{
    const char *name;
    Behaviour behaviour;
    QString text; // empty: the generic connection text
};

class DictationMisbehaviourTest : public DictationNetworkTest, public ::testing::WithParamInterface<Misbehaviour>
{
};

// The service breaks down at the first audio. Some audio has been sent by then, and it must be the
// start of the kept recording. The clipboard keeps its text from before the session.
TEST_P(DictationMisbehaviourTest, AMisbehavingServiceEndsTheSessionWithItsTextAndKeepsTheRecording)
{
    peer.setScript(script(GetParam().behaviour));
    startRecording();
    speak(8);
    ASSERT_TRUE(failed());

    if (GetParam().text.isEmpty())
        EXPECT_TRUE(isGeneric(model->status())) << model->status().toStdString();
    else
        EXPECT_EQ(model->status(), GetParam().text);
    EXPECT_EQ(model->indicator(), DictationIndicator::failed);
    EXPECT_TRUE(model->hasBackup());
    EXPECT_GE(model->pcm().size(), 7 * 3200);
    const QByteArray sent = stream().audio();
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_TRUE(model->pcm().startsWith(sent));
    EXPECT_EQ(clipboardText(), u"before the session"_s);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheFirstAudio, DictationMisbehaviourTest,
    ::testing::Values(Misbehaviour{"errorWithMessage", Behaviour::errorWithMessage, u"The local peer had a problem."_s},
                      Misbehaviour{"errorWithoutMessage", Behaviour::errorWithoutMessage, serviceReportedError},
                      Misbehaviour{"invalidJson", Behaviour::invalidJson, {}},
                      Misbehaviour{"missingType", Behaviour::missingType, {}},
                      Misbehaviour{"dropMidStream", Behaviour::dropMidStream, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// 15 s after the stream opens without "created", the session fails: still recording at 14.999 s,
// failed one millisecond later. The buffered audio is kept, and none of it is sent.
TEST_F(DictationNetworkTest, AServiceThatNeverSendsCreatedFailsAfterFifteenSecondsWithoutAudioSent)
{
    peer.setScript(script(Behaviour::neverCreated));
    startRecording();
    speak(10);
    ASSERT_TRUE(settle([&] { return peer.streams().size() == 1; }));
    clock.advance(14'999ms);
    EXPECT_EQ(model->phase(), Phase::recording);
    clock.advance(1ms);

    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->status(), notResponding);
    EXPECT_GE(model->pcm().size(), 9 * 3200);
    EXPECT_TRUE(settle([&] { return stream().ended; }));
    EXPECT_TRUE(stream().audio().isEmpty());
}

// The stop copies the words received so far at once. The test waits until the end-of-audio message
// is with the peer before running the clock. The 25 s limit then fails the session one millisecond
// after 24.999 s, with every recorded byte sent.
TEST_F(DictationNetworkTest, AServiceThatNeverSendsDoneFailsTwentyFiveSecondsAfterStop)
{
    peer.setScript(script(Behaviour::neverDone));
    startRecording();
    speak(5);
    ASSERT_TRUE(settle([&] { return model->transcript().startsWith(u"One"_s); }));
    model->toggle();
    EXPECT_EQ(model->status(), textCopiedFinishing);
    EXPECT_EQ(clipboardText(), model->transcript()); // the words so far
    ASSERT_TRUE(settle([&] { return stream().clientTexts().size() == 1; }));
    clock.advance(24'999ms);
    EXPECT_EQ(model->phase(), Phase::finishing);
    clock.advance(1ms);

    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->status(), tooLong);
    EXPECT_EQ(stream().audio(), model->pcm());
}

// Every status is recorded, because the minute-limit status shows only briefly before the session
// ends like a normal stop: final text copied and a single end-of-audio message sent.
TEST_F(DictationNetworkTest, QuotaExhaustedStopsTheRecordingAndFinishesLikeAStop)
{
    QStringList statuses;
    QObject::connect(model.get(), &DictationModel::statusChanged, [&] { statuses.append(model->status()); });
    peer.setScript(script(Behaviour::quotaExhausted));
    startRecording();
    speak(5);
    ASSERT_TRUE(idle()) << model->status().toStdString();

    EXPECT_TRUE(statuses.contains(minuteLimitFinishing)) << statuses.join(u" | "_s).toStdString();
    EXPECT_EQ(model->status(), copied);
    EXPECT_EQ(clipboardText(), finalText);
    EXPECT_EQ(stream().clientTexts(), QList<QByteArray>{R"({"type":"audio.done"})"});
    EXPECT_EQ(stream().audio(), model->pcm());
}

class DictationPacingTest : public DictationNetworkTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The chunk buffer, not the connection's idle guard, is what this test is about.
    DictationPacingTest() { timeouts.idle = std::chrono::minutes(10); }
};

// Speaks in bursts of ten seconds and lets the connection drain between them, as long as the
// service takes the audio. A service that stops reading fills the kernel's buffers and then the
// chunk buffer; once it reads again, the buffered audio goes out and the overflow ends the session.
TEST_P(DictationPacingTest, OnlyAServiceThatStopsReadingOverflowsTheChunkBuffer)
{
    const bool slowService = GetParam();
    peer.setScript(script(slowService ? Behaviour::slowReading : Behaviour::normal));
    startRecording();
    ASSERT_TRUE(settle([&] { return peer.streams().size() == 1; }));
    // One burst is 100 buffers, that is ten seconds of audio.
    constexpr int burst = 100;
    // 4000 buffers: the kernel's send buffer (4 MiB at most here) plus more than the 2000 chunks
    // of the chunk buffer. 2500 buffers: more than the chunk buffer holds.
    const int bursts = slowService ? 40 : 25;
    for (int i = 0; i < bursts; ++i)
        speakAndDrain(burst);
    // In both cases, the session is still recording after all bursts. A service that stops reading
    // fails only once it reads again.
    EXPECT_EQ(model->phase(), Phase::recording) << model->status().toStdString();
    const qint64 spoken = qint64(spokenBuffers) * 3200;

    // After reading resumes, the session fails as too slow. The capture stops at the overflow, so
    // the recording is shorter than what was spoken. At least a full chunk buffer of audio still
    // reaches the peer, and it matches the start of the recording.
    if (slowService) {
        peer.resumeReading();
        ASSERT_TRUE(failed());
        EXPECT_EQ(model->status(), tooSlow);
        EXPECT_TRUE(model->hasBackup());
        EXPECT_LT(model->pcm().size(), spoken); // the capture took nothing after the overflow
        // The chunks buffered before the overflow still went out.
        EXPECT_TRUE(settle([&] { return peer.latestAudioBytes() >= qint64(ChunkStream::capacity) * 3200; }))
            << peer.latestAudioBytes();
        EXPECT_TRUE(model->pcm().startsWith(stream().audio()));
    } else {
        model->toggle();
        ASSERT_TRUE(idle()) << model->status().toStdString();
        // A keeping-up service loses at most one buffer of the spoken audio, and it receives
        // exactly what was recorded.
        EXPECT_GE(model->pcm().size(), spoken - 3200);
        EXPECT_EQ(stream().audio(), model->pcm());
    }
}

INSTANTIATE_TEST_SUITE_P(Services, DictationPacingTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "stopsReading" : "keepsUp"; });

// The final event is released by the peer, while this thread waits without handling events so the
// message sits unread. cancel() then comes first. Pumping events for 200 ms afterwards must not
// let the late final event change the transcript, the clipboard or the cancelled state.
TEST_F(DictationNetworkTest, CancelWithTheFinalEventInFlightChangesNothingAfterwards)
{
    SpeechServicePeer::Script holding = script();
    holding.holdDone = true;
    peer.setScript(holding);
    startRecording();
    speak(5);
    ASSERT_TRUE(settle([&] { return model->transcript().startsWith(u"One"_s); }));
    model->toggle();
    const QString copiedAtStop = clipboardText();
    ASSERT_TRUE(settle([&] { return stream().clientTexts().size() == 1; }));

    peer.releaseDone();
    // "transcript.done" leaves the peer while this thread handles no event.
    for (int i = 0; i < waitMs && stream().doneSentNanoseconds == 0; ++i)
        QThread::msleep(1);
    ASSERT_NE(stream().doneSentNanoseconds, 0);
    model->cancel();
    EXPECT_EQ(model->status(), stoppedKept);
    ASSERT_TRUE(settle([&] { return stream().ended; }));
    // Always runs the full 200 ms, pumping events so that any late final event would be handled
    // before the checks.
    processEventsUntil([] { return false; }, 200);

    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_EQ(model->status(), stoppedKept);
    EXPECT_EQ(model->indicator(), DictationIndicator::cancelled);
    EXPECT_NE(model->transcript(), finalText);
    EXPECT_EQ(clipboardText(), copiedAtStop);
    EXPECT_TRUE(model->hasBackup());
}

// The retry uses the language and vocabulary that were set when the recording was made, not the
// later edits. It sends one multipart upload of the whole kept recording and delivers the result
// to the clipboard only, with no paste attempted even though auto-paste is on.
TEST_F(DictationNetworkTest, ARetryPostsTheWholeRecordingWithTheSessionsSettingsAndNeverPastes)
{
    workspace.frontmost = std::make_shared<FakeRunningApplication>(77, u"Editor"_s);
    model->setAutoPaste(true);
    model->setLanguage(u"de"_s);
    model->setVocabulary(u"Kubernetes\nbeta blocker"_s);
    failASession();
    const QByteArray kept = model->pcm();
    model->setLanguage(u"fr"_s); // later edits do not touch the recording's session
    model->setVocabulary(QString());

    model->retry();
    EXPECT_EQ(model->phase(), Phase::finishing);
    EXPECT_EQ(model->status(), transcribingAgain);
    EXPECT_EQ(model->indicator(), DictationIndicator::transcribing);
    model->toggle(); // ignored while busy
    ASSERT_TRUE(idle()) << model->status().toStdString();

    EXPECT_EQ(model->status(), copied);
    EXPECT_EQ(model->indicator(), DictationIndicator::copied);
    EXPECT_EQ(clipboardText(), u"Transcribed again."_s);
    EXPECT_EQ(pasteKeys.attempts, 0);
    EXPECT_EQ(peer.streams().size(), 1);
    ASSERT_EQ(peer.uploads().size(), 1);
    const SpeechServicePeer::UploadRecord upload = peer.uploads()[0];
    EXPECT_TRUE(upload.problems.isEmpty()) << upload.problems.join(u"; "_s).toStdString();
    EXPECT_EQ(upload.target, "/v1/stt");
    EXPECT_EQ(upload.authorization, "Bearer test-key");
    EXPECT_EQ(upload.audio, kept);
    // Field order is checked too. Each vocabulary line becomes its own keyterm field.
    const QList<QPair<QByteArray, QByteArray>> fields{{"model", "grok-voice-transcribe-2.0"},
                                                      {"audio_format", "pcm"},
                                                      {"sample_rate", "16000"},
                                                      {"language", "de"},
                                                      {"format", "true"},
                                                      {"keyterm", "Kubernetes"},
                                                      {"keyterm", "beta blocker"}};
    EXPECT_EQ(upload.fields, fields);
    EXPECT_EQ(model->pcm(), kept);
}

// Two retries of the same recording each get a 36-character multipart boundary. The header and the
// body use the same boundary, and it differs between the two uploads.
TEST_F(DictationNetworkTest, EachRetrySendsAFreshBoundaryInHeaderAndBody)
{
    failASession();
    for (int i = 0; i < 2; ++i) {
        model->retry();
        ASSERT_TRUE(idle()) << model->status().toStdString();
    }
    ASSERT_EQ(peer.uploads().size(), 2);
    for (const SpeechServicePeer::UploadRecord &upload : peer.uploads()) {
        EXPECT_EQ(upload.headerBoundary.size(), 36);
        EXPECT_EQ(upload.bodyBoundary, upload.headerBoundary);
        EXPECT_EQ(upload.contentType, "multipart/form-data; boundary=" + upload.headerBoundary);
        EXPECT_TRUE(upload.problems.isEmpty()) << upload.problems.join(u"; "_s).toStdString();
    }
    EXPECT_NE(peer.uploads()[0].headerBoundary, peer.uploads()[1].headerBoundary);
}

// Each answer must fail the retry, keep the recording unchanged, and leave the clipboard alone. A
// 500 carrying text is still a failure, and a 200 whose body lacks a string text is generic too.
TEST_F(DictationNetworkTest, AFailedRetryShowsTheTextOfItsStatusAndKeepsTheRecording)
{
    failASession();
    const QByteArray kept = model->pcm();
    const struct
    {
        int status;
        QByteArray body;
        QString text; // empty: the generic connection text
    } cases[] = {
        {401, "{}", deniedOwnKey},
        {402, "{}", noCredits},
        {403, "{}", deniedOwnKey},
        {409, "{}", alreadyRecording},
        {413, "{}", exceedsMinutes},
        {429, "{}", rateLimited},
        {503, "{}", providerUnavailable},
        {404, "{}", {}},
        {500, R"({"text":"not for an error"})", {}},
        {200, "{}", {}},
        {200, R"({"text":5})", {}},
        {200, "plain words", {}},
    };
    for (const auto &item : cases) {
        SpeechServicePeer::Script answer = script();
        answer.uploadStatus = item.status;
        answer.uploadBody = item.body;
        peer.setScript(answer);
        model->retry();
        ASSERT_TRUE(failed()) << item.status << " " << item.body.data();
        if (item.text.isEmpty()) {
            EXPECT_TRUE(isGeneric(model->status())) << model->status().toStdString();
            // A 200 is not named in the generic text, so the status number is checked only for
            // other statuses.
            if (item.status != 200) {
                EXPECT_TRUE(model->status().contains(QString::number(item.status))) << model->status().toStdString();
            }
        } else {
            EXPECT_EQ(model->status(), item.text);
        }
        EXPECT_EQ(model->indicator(), DictationIndicator::failed);
        EXPECT_EQ(model->pcm(), kept);
    }
    EXPECT_EQ(clipboardText(), u"before the session"_s);
}

// The peer takes the upload and never answers. Cancelling must return to idle with the recording
// kept and the connection closed.
TEST_F(DictationNetworkTest, CancellingARetryKeepsTheRecordingAndAbandonsTheUpload)
{
    failASession();
    SpeechServicePeer::Script silent = script();
    silent.uploadSilent = true;
    peer.setScript(silent);
    model->retry();
    ASSERT_TRUE(settle([&] { return peer.uploads().size() == 1; }));

    model->cancel();
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_EQ(model->status(), stoppedKept);
    EXPECT_TRUE(model->hasBackup());
    EXPECT_TRUE(settle([&] { return peer.openConnections() == 0; }));
}

// 100 buffers are 320000 bytes of pcm. The WAV file adds a 44-byte header, giving 320044.
// Exporting changes only the status, and a retry afterwards still uploads the same pcm.
TEST_F(DictationNetworkTest, ATenSecondRecordingExportsAsAWavFileOf320044Bytes)
{
    completeASession(100);
    ASSERT_EQ(model->pcm().size(), 320000);
    const QString path = folder.filePath(u"recording.wav"_s);
    saveDialog.answer = path;
    const QString transcript = model->transcript();

    model->exportAudio();
    ASSERT_EQ(saveDialog.requests.size(), 1);
    EXPECT_EQ(saveDialog.requests[0].proposedName, u"Voxtrel-recording.wav"_s);
    EXPECT_EQ(saveDialog.requests[0].type.suffix, u"wav"_s);
    EXPECT_EQ(model->status(), recordingSaved);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.size(), 320044);
    EXPECT_EQ(bytes, STTRequest::wav(model->pcm()));
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_EQ(model->indicator(), DictationIndicator::copied);
    EXPECT_EQ(model->transcript(), transcript);

    // The recording stays kept, and a retry can still use it.
    model->retry();
    ASSERT_TRUE(idle());
    EXPECT_EQ(peer.uploads().value(0).audio, model->pcm());
}

// A cancelled save dialog leaves the status as it was. An unwritable path gives some error status
// and no file. Both times the dialog was asked and the recording is unchanged.
TEST_F(DictationNetworkTest, AnExportThatCannotBeWrittenOrIsCancelledChangesNoRecording)
{
    completeASession(10);
    const QByteArray kept = model->pcm();

    saveDialog.answer = std::nullopt; // the user cancels
    model->exportAudio();
    EXPECT_EQ(model->status(), copied);

    const QString unwritable = folder.filePath(u"no-such-folder/recording.wav"_s);
    saveDialog.answer = unwritable;
    model->exportAudio();
    EXPECT_NE(model->status(), copied);
    EXPECT_NE(model->status(), recordingSaved);
    EXPECT_FALSE(model->status().isEmpty());
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_EQ(model->pcm(), kept);
    EXPECT_EQ(saveDialog.requests.size(), 2);
}

// Exporting during finishing writes the audio kept at the stop and does not move the session out
// of finishing.
TEST_F(DictationNetworkTest, ExportingWhileFinishingSavesWhatTheStopKept)
{
    peer.setScript(script(Behaviour::neverDone));
    startRecording();
    speak(10);
    model->toggle();
    ASSERT_EQ(model->phase(), Phase::finishing);
    saveDialog.answer = folder.filePath(u"finishing.wav"_s);

    model->exportAudio();
    EXPECT_EQ(model->phase(), Phase::finishing);
    QFile file(*saveDialog.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), STTRequest::wav(model->pcm()));
    EXPECT_GE(model->pcm().size(), 9 * 3200);
}

// clear() drops the recording, transcript and elapsed time but keeps the failed phase. After that,
// retry, export and clear do nothing: the indicator set by hand survives, no dialog opens and
// nothing is uploaded.
TEST_F(DictationNetworkTest, ClearDiscardsTheRecordingButNotThePhase)
{
    failASession();
    model->clear();
    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->status(), recordingDiscarded);
    EXPECT_EQ(model->indicator(), DictationIndicator::hidden);
    EXPECT_TRUE(model->transcript().isEmpty());
    EXPECT_EQ(model->elapsed(), 0);
    EXPECT_FALSE(model->hasBackup());
    EXPECT_TRUE(model->pcm().isEmpty());

    // Without a recording, none of the three does anything.
    model->setIndicator(DictationIndicator::copied);
    model->retry();
    model->exportAudio();
    model->clear();
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->status(), recordingDiscarded);
    EXPECT_EQ(model->indicator(), DictationIndicator::copied);
    EXPECT_TRUE(saveDialog.requests.isEmpty());
    EXPECT_TRUE(peer.uploads().isEmpty());
}

// While a session finishes, retry and clear are ignored: phase, status and recording stay as they
// were, and no upload starts.
TEST_F(DictationNetworkTest, RetryAndClearWaitWhileASessionFinishes)
{
    peer.setScript(script(Behaviour::neverDone));
    startRecording();
    speak(5);
    model->toggle();
    ASSERT_EQ(model->phase(), Phase::finishing);
    const QByteArray kept = model->pcm();
    const QString status = model->status();
    ASSERT_FALSE(kept.isEmpty());

    model->retry();
    model->clear();
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(model->phase(), Phase::finishing);
    EXPECT_EQ(model->status(), status);
    EXPECT_EQ(model->pcm(), kept);
    EXPECT_TRUE(peer.uploads().isEmpty());
}

/*
 * Exercises the dictation session through ModelHarness, which supplies fake web sockets, audio
 * inputs, microphone permission, clock, clipboard and program activation. Tests drive it with
 * press, toggle, cancel, speak and serverSends, advance the fake clock to reach deadlines, and
 * call drainPostedEvents where work arrives through queued events. The parameterized suites cover
 * what a press does in each phase, the microphone permission at start, server event types and
 * handshake refusal codes. The single tests follow a whole session from buffered audio through
 * audio.done to delivery, then cancel, the 15 s and 25 s deadlines, send and capture failures,
 * late callbacks after a session ended, and presses while the saved key loads.
 */
#include "ModelHarness.h"
#include "STTRequest.h"
#include "StatusTexts.h"

#include <QThreadPool>

#include <future>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using namespace std::chrono_literals;
using Phase = DictationModel::Phase;
using Permission = platform::MicrophonePermission::Status;

// MARK: What a press does, by state

struct PressCase
{
    const char *name;
    // Runs after create() and before the one press under test; it may itself press or cause
    // sockets to open.
    std::function<void(ModelHarness &)> arrange;
    Phase phase;
    DictationIndicator indicator;
    QString status;
    bool showSettings;
    // Sockets opened over the whole test, including any opened during arrange.
    size_t connections;
};

using ShortcutPress = testing::TestWithParam<PressCase>;

TEST_P(ShortcutPress, DoesWhatItsStateSays)
{
    const PressCase &c = GetParam();
    ModelHarness h;
    h.create();
    c.arrange(h);
    h.press();
    EXPECT_EQ(h.m().phase(), c.phase);
    EXPECT_EQ(h.m().indicator(), c.indicator);
    EXPECT_EQ(h.m().status(), c.status);
    EXPECT_EQ(h.m().showSettings(), c.showSettings);
    EXPECT_EQ(h.fakes.webSockets.connections.size(), c.connections);
}

INSTANTIATE_TEST_SUITE_P(
    States, ShortcutPress,
    testing::Values(
        PressCase{"IdleWithKeyStartsASession", [](ModelHarness &h) { ASSERT_TRUE(h.m().useKeyForSession(h.apiKey)); },
                  Phase::recording, DictationIndicator::recording, listening, false, 1},
        PressCase{"IdleWithoutKeyRequestsTheSettings", [](ModelHarness &) {}, Phase::idle, DictationIndicator::hidden,
                  ready, true, 0},
        PressCase{"SubscriptionRouteCannotRecordYet",
                  [](ModelHarness &h) {
                      // A key is set and then the subscription route is chosen, so the press
                      // cannot record: the status is sessionKeyReady and the settings are
                      // requested.
                      ASSERT_TRUE(h.m().useKeyForSession(h.apiKey));
                      h.m().setUseSubscription(true);
                  },
                  Phase::idle, DictationIndicator::hidden, sessionKeyReady, true, 0},
        PressCase{"FailedWithKeyStartsASession",
                  [](ModelHarness &h) {
                      // The error event fails the first session; the press under test then opens a
                      // second socket, hence 2 connections.
                      h.startRecording();
                      h.serverSends(R"({"type":"error"})");
                  },
                  Phase::recording, DictationIndicator::recording, listening, false, 2},
        PressCase{"RecordingStops", [](ModelHarness &h) { h.startRecording(); }, Phase::finishing,
                  DictationIndicator::transcribing, finishing, false, 1},
        PressCase{"FinishingIsIgnored",
                  [](ModelHarness &h) {
                      // The arrange press stops recording; the test's own press then meets the
                      // finishing phase and leaves it as it is.
                      h.startRecording();
                      h.press();
                  },
                  Phase::finishing, DictationIndicator::transcribing, finishing, false, 1}),
    caseName);

// With permission undecided, the press waits in connecting and a second press cancels. The grant
// that arrives afterwards must open no socket and create no audio input.
TEST(DictationSession, APressWhileConnectingCancelsAndALatePermissionAnswerChangesNothing)
{
    ModelHarness h;
    ASSERT_TRUE(h.createWithKey());
    h.fakes.microphone.current = Permission::notDetermined;
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::connecting);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::connecting);
    EXPECT_EQ(h.m().status(), gettingReady);
    ASSERT_TRUE(h.fakes.microphone.hasPendingRequest());

    h.press();
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), cancelled);

    // The answer is delivered through posted events, so draining is needed before the checks.
    h.fakes.microphone.answer(true);
    drainPostedEvents();
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::cancelled);
    EXPECT_EQ(h.m().status(), cancelled);
    EXPECT_TRUE(h.fakes.webSockets.connections.empty());
    EXPECT_EQ(h.fakes.audioInputs.created, 0);
}

// toggle() only queues the start, so both toggles run while the phase is still idle. After
// draining there is one recording, with one socket and one audio input.
TEST(DictationSession, TwoQuickPressesStartOneSession)
{
    ModelHarness h;
    ASSERT_TRUE(h.createWithKey());
    h.m().toggle();
    h.m().toggle();
    EXPECT_EQ(h.m().phase(), Phase::idle) << "the start runs as a task of its own";
    drainPostedEvents();
    EXPECT_EQ(h.m().phase(), Phase::recording);
    EXPECT_EQ(h.fakes.webSockets.connections.size(), 1u);
    EXPECT_EQ(h.fakes.audioInputs.created, 1);
}

// A cancel that runs before the queued start takes effect withdraws it, so no socket is ever
// opened.
TEST(DictationSession, ACancelBeforeTheQueuedStartRunsStartsNothing)
{
    ModelHarness h;
    ASSERT_TRUE(h.createWithKey());
    h.m().toggle();
    h.m().cancel();
    drainPostedEvents();
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), cancelled);
    EXPECT_TRUE(h.fakes.webSockets.connections.empty());
}

// Without a key, the press brings the program forward once and requests the settings; no audio
// input is created.
TEST(DictationSession, APressWithoutAKeyBringsTheProgramForwardAndStartsNothing)
{
    ModelHarness h;
    h.create();
    h.press(); // no key
    EXPECT_EQ(h.fakes.programActivation.count, 1);
    EXPECT_TRUE(h.m().showSettings());
    EXPECT_EQ(h.fakes.audioInputs.created, 0);
}

// MARK: Microphone permission

struct PermissionCase
{
    const char *name;
    Permission status;
    std::optional<bool> answer; // for notDetermined
    Phase phase;
    QString statusText;
};

using MicrophonePermissionAtStart = testing::TestWithParam<PermissionCase>;

// Only an undecided status asks the user, and exactly once; decided statuses make no request. A
// refused or blocked microphone fails before any socket opens, so no backup exists.
TEST_P(MicrophonePermissionAtStart, DecidesWhetherTheSessionOpens)
{
    const PermissionCase &c = GetParam();
    ModelHarness h;
    ASSERT_TRUE(h.createWithKey());
    h.fakes.microphone.current = c.status;
    h.press();
    if (c.answer) {
        EXPECT_EQ(h.fakes.microphone.requestCount, 1);
        h.fakes.microphone.answer(*c.answer);
        drainPostedEvents();
    } else {
        EXPECT_EQ(h.fakes.microphone.requestCount, 0);
    }
    EXPECT_EQ(h.m().phase(), c.phase);
    EXPECT_EQ(h.m().status(), c.statusText);
    if (c.phase == Phase::failed) {
        EXPECT_EQ(h.m().indicator(), DictationIndicator::failed);
        EXPECT_TRUE(h.fakes.webSockets.connections.empty());
        EXPECT_FALSE(h.m().hasBackup());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicrophonePermissionAtStart,
    testing::Values(PermissionCase{"Authorized", Permission::authorized, std::nullopt, Phase::recording, listening},
                    PermissionCase{"Denied", Permission::denied, std::nullopt, Phase::failed, microphoneOff},
                    PermissionCase{"Restricted", Permission::restricted, std::nullopt, Phase::failed, microphoneOff},
                    PermissionCase{"AskedAndGranted", Permission::notDetermined, true, Phase::recording, listening},
                    PermissionCase{"AskedAndRefused", Permission::notDetermined, false, Phase::failed, microphoneOff}),
    caseName);

// MARK: Opening the session

TEST(DictationSession, OpensTheStreamWithTheSessionsLanguageTermsAndKey)
{
    ModelHarness h;
    // create(false) gives a non-persisting model; the language and vocabulary set before the start
    // are what the request carries.
    h.create(false);
    h.m().setLanguage(u"en"_s);
    h.m().setVocabulary(u"Voxtrel\nQt"_s);
    h.startRecording();
    h.m().setLanguage(u"fr"_s); // affects only the next session

    const QNetworkRequest request = *h.socket().request;
    // The URL comes from STTRequest::streamingURL with the session's language and vocabulary. The
    // key travels as a bearer Authorization header, and the transfer timeout is 60000 ms.
    EXPECT_EQ(request.url(), STTRequest::streamingURL(u"en"_s, u"Voxtrel\nQt"_s, u"127.0.0.1:9"_s));
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer xai-test-key");
    EXPECT_EQ(request.transferTimeout(), 60000);
    EXPECT_EQ(h.fakes.audioInputs.control->startCount, 1);
    EXPECT_EQ(h.fakes.clock.pendingCount(), 2) << "the 15-second deadline and the meter";
}

// The format error makes capture fail after the socket has opened. The session fails with
// noMicrophone, the socket is closed with code 1000, and no timer is left pending.
TEST(DictationSession, ACaptureThatCannotStartFailsWithItsMessageAndClosesTheSocket)
{
    ModelHarness h;
    ASSERT_TRUE(h.createWithKey());
    h.fakes.audioInputs.control->formatError = Error::platform(u"Audio"_s, 1, u"no source"_s);
    h.press();
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::failed);
    EXPECT_EQ(h.m().status(), noMicrophone);
    ASSERT_EQ(h.fakes.webSockets.connections.size(), 1u);
    EXPECT_EQ(h.socket().closeCode, 1000);
    EXPECT_EQ(h.fakes.clock.pendingCount(), 0);
}

// MARK: A whole session

TEST(DictationSession, StreamsBufferedThenLiveAudioAfterCreatedThenEndsWithAudioDoneAndDelivers)
{
    ModelHarness h;
    h.startRecording();
    EXPECT_EQ(h.m().indicator(), DictationIndicator::recording);

    // 0.3 s at level 0.0 is captured before transcript.created, so it is held back rather than
    // sent.
    h.speak(0.3, 0.0f); // silence before the service accepts the stream
    drainPostedEvents();
    EXPECT_TRUE(h.socket().sent.isEmpty()) << "no audio before transcript.created";

    // On transcript.created the held chunks go out first; each is all zero bytes, matching the
    // silence spoken before.
    h.serverSends(created);
    const QList<QByteArray> buffered = h.socket().sentBinary();
    ASSERT_FALSE(buffered.isEmpty());
    for (const QByteArray &chunk : buffered)
        EXPECT_EQ(chunk.count('\0'), chunk.size()) << "the silent chunks come first";

    // Audio at level 0.5 after acceptance is sent live, so more chunks follow and the last one is
    // not all zeros.
    h.speak(0.2, 0.5f);
    drainPostedEvents();
    const QList<QByteArray> live = h.socket().sentBinary();
    ASSERT_GT(live.size(), buffered.size());
    EXPECT_NE(live.back().count('\0'), live.back().size()) << "then the live audio";

    h.serverSends(partial("Hello world"));
    EXPECT_EQ(h.m().transcript(), u"Hello world"_s);

    // The stop copies the current partial transcript to the clipboard at once, sends audio.done as
    // the last and only text message, and keeps the recording as a backup.
    h.press(); // stop
    EXPECT_EQ(h.m().phase(), Phase::finishing);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::transcribing);
    EXPECT_EQ(h.m().status(), textCopiedFinishing);
    EXPECT_EQ(h.fakes.clipboard.text, u"Hello world"_s);
    ASSERT_FALSE(h.socket().sent.isEmpty());
    EXPECT_EQ(h.socket().sent.back().kind, FakeWebSocket::Message::Kind::text);
    EXPECT_EQ(h.socket().sentTexts(), QStringList{audioDone});
    EXPECT_TRUE(h.m().hasBackup());
    // elapsed counts 32000 bytes of audio per second, so 0.5 s is about 16000 bytes; equality with
    // the sent bytes shows every captured byte went out.
    EXPECT_EQ(h.m().elapsed(), double(h.sentAudioBytes()) / 32000) << "every captured byte was sent";
    EXPECT_NEAR(h.m().elapsed(), 0.5, 0.05);

    // transcript.done replaces the partial text, copies the final text, closes the socket with
    // code 1000 and returns the session to idle.
    h.serverSends(done("Hello world."));
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::copied);
    EXPECT_EQ(h.m().status(), copied);
    EXPECT_EQ(h.m().transcript(), u"Hello world."_s);
    EXPECT_EQ(h.fakes.clipboard.text, u"Hello world."_s);
    EXPECT_EQ(h.socket().closeCode, 1000);

    h.fakes.clock.advance(30s); // the 25-second deadline was released with the session
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), copied);
    EXPECT_EQ(h.fakes.clock.pendingCount(), 0);
}

// A whitespace-only partial counts as blank: the stop writes nothing to the clipboard and reports
// finishing instead of textCopiedFinishing.
TEST(DictationSession, StopWithABlankTranscriptLeavesTheClipboardAlone)
{
    ModelHarness h;
    h.startRecording();
    h.fakes.clipboard.text = u"earlier"_s;
    h.serverSends(created);
    h.serverSends(partial("   "));
    h.press();
    EXPECT_EQ(h.m().status(), finishing);
    EXPECT_EQ(h.fakes.clipboard.text, u"earlier"_s);
    EXPECT_EQ(h.fakes.clipboard.writeCount, 0);
}

// Cancelling after speech keeps the audio. The next press starts a capture that drops that backup
// and resets elapsed to zero, while the transcript text "first" remains shown.
TEST(DictationSession, ANewCaptureDropsTheKeptRecordingButKeepsTheTranscript)
{
    ModelHarness h;
    h.startRecording();
    h.speak(0.5);
    h.serverSends(partial("first"));
    h.m().cancel();
    ASSERT_TRUE(h.m().hasBackup());
    EXPECT_EQ(h.m().status(), stoppedKept);

    h.press();
    ASSERT_EQ(h.m().phase(), Phase::recording);
    EXPECT_FALSE(h.m().hasBackup());
    EXPECT_EQ(h.m().elapsed(), 0);
    EXPECT_EQ(h.m().transcript(), u"first"_s);
}

// MARK: Cancel

TEST(DictationSession, CancelKeepsTheAudioAndSaysSoOrSaysCancelled)
{
    ModelHarness h;
    h.create();
    h.m().cancel(); // even in idle
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::cancelled);
    EXPECT_EQ(h.m().status(), cancelled);

    h.startRecording();
    // After one second of audio and a cancel, the status says the recording was kept and elapsed
    // is about 1.0 s. The socket is closed and no timer remains.
    h.speak(1.0);
    h.m().cancel();
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), stoppedKept);
    EXPECT_TRUE(h.m().hasBackup());
    EXPECT_NEAR(h.m().elapsed(), 1.0, 0.05);
    EXPECT_EQ(h.socket().closeCode, 1000);
    EXPECT_EQ(h.fakes.clock.pendingCount(), 0);

    // Cancelling the next start before capture: the earlier recording is still there.
    h.fakes.microphone.current = Permission::notDetermined;
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::connecting);
    h.press();
    // The cancel's status depends on whether a backup exists, not on what this start captured.
    EXPECT_EQ(h.m().status(), stoppedKept);
    EXPECT_TRUE(h.m().hasBackup());
}

// MARK: Deadlines

TEST(DictationSession, WithoutTranscriptCreatedTheSessionFailsAfterFifteenSecondsKeepingTheAudio)
{
    // The 15 s deadline runs from the start: at 14999 ms the session still records, and at 15000
    // ms it fails with notResponding. The captured second is kept, and nothing was sent.
    ModelHarness h;
    h.startRecording();
    h.speak(1.0);
    h.fakes.clock.advance(14999ms);
    EXPECT_EQ(h.m().phase(), Phase::recording);
    h.fakes.clock.advance(1ms);
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::failed);
    EXPECT_EQ(h.m().status(), notResponding);
    EXPECT_TRUE(h.m().hasBackup());
    EXPECT_NEAR(h.m().elapsed(), 1.0, 0.05);
    EXPECT_TRUE(h.socket().sent.isEmpty()) << "no audio was sent";
    EXPECT_EQ(h.socket().closeCode, 1000);
}

// Once transcript.created has arrived, even 60 s pass without a failure.
TEST(DictationSession, TranscriptCreatedDisarmsTheFifteenSecondDeadline)
{
    ModelHarness h;
    h.startRecording();
    h.serverSends(created);
    h.fakes.clock.advance(60s);
    EXPECT_EQ(h.m().phase(), Phase::recording);
}

// The stop arms a 25 s deadline. At 24999 ms after the stop the session is still finishing; at
// 25000 ms it fails with tooLong and keeps the 0.5 s backup.
TEST(DictationSession, WithoutTranscriptDoneTheSessionFailsTwentyFiveSecondsAfterStop)
{
    ModelHarness h;
    h.startRecording();
    h.serverSends(created);
    h.speak(0.5);
    h.press();
    h.fakes.clock.advance(24999ms);
    EXPECT_EQ(h.m().phase(), Phase::finishing);
    h.fakes.clock.advance(1ms);
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), tooLong);
    EXPECT_TRUE(h.m().hasBackup());
    EXPECT_NEAR(h.m().elapsed(), 0.5, 0.05);
}

// The stop comes at 10 s, before any acceptance, so nothing is sent. transcript.created then
// flushes the held audio followed by audio.done, and it does not disarm the 25 s stop deadline.
TEST(DictationSession, CreatedAfterStopKeepsTheLongDeadlineAndStillSendsTheBufferedAudio)
{
    ModelHarness h;
    h.startRecording();
    h.speak(0.5);
    h.fakes.clock.advance(10s);
    h.press();
    EXPECT_TRUE(h.socket().sent.isEmpty());

    h.serverSends(created);
    EXPECT_EQ(h.m().elapsed(), double(h.sentAudioBytes()) / 32000);
    EXPECT_EQ(h.socket().sentTexts(), QStringList{audioDone});
    h.fakes.clock.advance(25s);
    EXPECT_EQ(h.m().status(), tooLong);
}

// MARK: Server events

struct EventCase
{
    const char *name;
    QList<QByteArray> frames; // after "transcript.created", while recording
    Phase phase;
    DictationIndicator indicator;
    // A predicate rather than a fixed text, because a generic connection failure carries detail
    // text that the test does not pin down.
    std::function<bool(const QString &)> statusMatches;
    QString transcript;
};

// Builds an exact-match predicate; expected is captured by value, so it outlives the call.
std::function<bool(const QString &)> is(const QString &expected)
{
    return [expected](const QString &status) { return status == expected; };
}

// Matches the generic connection text by its fixed start and end. Requiring it to be longer than
// connectionFailed of an empty string ensures some detail sits between them.
std::function<bool(const QString &)> isGenericConnectionFailure()
{
    return [](const QString &status) {
        return status.startsWith(u"Connection failed: "_s) &&
               status.endsWith(u" Check your connection, API key and xAI credits."_s) &&
               status.size() > connectionFailed(QString()).size();
    };
}

using ServerEvent = testing::TestWithParam<EventCase>;

TEST_P(ServerEvent, IsHandledByItsType)
{
    const EventCase &c = GetParam();
    ModelHarness h;
    h.create();
    // The transcript starts as "previous" so each case shows whether an event replaced it.
    h.m().setTranscript(u"previous"_s);
    h.startRecording();
    h.serverSends(created);
    h.speak(0.5);
    for (const QByteArray &frame : c.frames)
        h.serverSends(frame);
    EXPECT_EQ(h.m().phase(), c.phase);
    EXPECT_EQ(h.m().indicator(), c.indicator);
    EXPECT_TRUE(c.statusMatches(h.m().status())) << h.m().status().toStdString();
    EXPECT_EQ(h.m().transcript(), c.transcript);
    // Failures keep the backup of the 0.5 s spoken, so elapsed exceeds 0.4, and they close the
    // socket with code 1000.
    if (c.phase == Phase::failed) {
        EXPECT_TRUE(h.m().hasBackup()) << "a failure keeps the audio";
        EXPECT_GT(h.m().elapsed(), 0.4);
        EXPECT_EQ(h.socket().closeCode, 1000);
    }
}

// Event types match exactly, so "Transcript.Partial" is ignored like any unknown type. A blank
// partial keeps the old text, and done without text keeps the partials. Invalid JSON or a missing
// type fails with the generic connection text, and quota.exhausted acts as a stop.
INSTANTIATE_TEST_SUITE_P(
    Types, ServerEvent,
    testing::Values(
        EventCase{"Partial", {partial("so the plan")}, Phase::recording, DictationIndicator::recording, is(listening),
                  u"so the plan"_s},
        EventCase{"BlankPartialLeavesTheTranscript", {partial(" ")}, Phase::recording, DictationIndicator::recording,
                  is(listening), u"previous"_s},
        EventCase{"UnknownTypeIsIgnoredAndTheRunGoesOn",
                  {R"({"type":"transcript.paused"})", R"({"type":"Transcript.Partial","text":"no"})", partial("yes")},
                  Phase::recording, DictationIndicator::recording, is(listening), u"yes"_s},
        EventCase{"DoneWhileRecordingCompletesAtOnce", {partial("almost"), done("finished")}, Phase::idle,
                  DictationIndicator::copied, is(copied), u"finished"_s},
        EventCase{"DoneWithoutTextCompletesWithThePartials", {partial("kept"), R"({"type":"transcript.done"})"},
                  Phase::idle, DictationIndicator::copied, is(copied), u"kept"_s},
        EventCase{"ErrorWithMessage", {R"({"type":"error","message":"Quota exceeded for model."})"}, Phase::failed,
                  DictationIndicator::failed, is(u"Quota exceeded for model."_s), u"previous"_s},
        EventCase{"ErrorWithoutMessage", {R"({"type":"error"})"}, Phase::failed, DictationIndicator::failed,
                  is(serviceReportedError), u"previous"_s},
        EventCase{"InvalidJson", {"{\"type\": tran"}, Phase::failed, DictationIndicator::failed,
                  isGenericConnectionFailure(), u"previous"_s},
        EventCase{"JsonWithoutType", {R"({"text":"hello"})"}, Phase::failed, DictationIndicator::failed,
                  isGenericConnectionFailure(), u"previous"_s},
        EventCase{"QuotaExhaustedStops", {partial("minutes"), R"({"type":"quota.exhausted"})"}, Phase::finishing,
                  DictationIndicator::transcribing, is(minuteLimitFinishing),
                  u"minutes"_s}),
    caseName);

// A capture failure after acceptance fails the session with microphoneStopped, whose message gains
// a final period: "Connection terminated" becomes "Connection terminated.". The audio captured so
// far is kept.
TEST(DictationSession, TheSoundServerGoingAwayBlamesTheMicrophoneAndKeepsTheRecording)
{
    ModelHarness h;
    h.create();
    h.startRecording();
    h.serverSends(created);
    h.speak(0.5);
    h.fakes.audioInputs.control->fail(Error::platform(u"PulseAudio"_s, 7, u"Connection terminated"_s));
    drainPostedEvents();
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), microphoneStopped(u"Connection terminated."_s));
    EXPECT_EQ(h.m().indicator(), DictationIndicator::failed);
    EXPECT_TRUE(h.m().hasBackup());
    EXPECT_GT(h.m().elapsed(), 0.4);
}

// Events arriving as binary frames are parsed as the same JSON as text frames.
TEST(DictationSession, BinaryFramesAreDecodedLikeTextFrames)
{
    ModelHarness h;
    h.startRecording();
    h.socket().deliverBinary(created);
    h.socket().deliverBinary(partial("from bytes"));
    drainPostedEvents();
    EXPECT_EQ(h.m().transcript(), u"from bytes"_s);
}

// quota.exhausted acts like a stop: it copies the partial text, sends audio.done and sets the
// level to 0. The later done then completes the session and copies the final text.
TEST(DictationSession, QuotaExhaustedEndsLikeAStop)
{
    ModelHarness h;
    h.startRecording();
    h.serverSends(created);
    h.speak(0.3);
    h.serverSends(partial("so far"));
    h.serverSends(R"({"type":"quota.exhausted"})");
    EXPECT_EQ(h.fakes.clipboard.text, u"so far"_s);
    EXPECT_EQ(h.socket().sentTexts(), QStringList{audioDone});
    EXPECT_EQ(h.m().level(), 0);
    h.serverSends(done("so far, done"));
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.fakes.clipboard.text, u"so far, done"_s);
}

// MARK: Refusals and connection errors

struct RefusalCase
{
    // std::nullopt means the failure carries no handshake status code.
    std::optional<int> code;
    QString ownKey;
    QString subscription;
};

// Lets gtest print a parameter as its code in failure messages.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << (c.code ? std::to_string(*c.code) : std::string("no code"));
}

using HandshakeRefusal = testing::TestWithParam<RefusalCase>;

// Each code is tried for both providers, each in a fresh harness; the own-key and subscription
// texts may differ.
TEST_P(HandshakeRefusal, ShowsTheTextOfItsCodeForEachProvider)
{
    const RefusalCase &c = GetParam();
    const Error error = Error::platform(u"WebSocket"_s, 2, u"The server refused the connection."_s);
    for (bool subscription : {false, true}) {
        SCOPED_TRACE(subscription ? "subscription" : "own key");
        ModelHarness h;
        h.startRecording();
        h.speak(0.3);
        // The texts follow the provider chosen when the failure is shown.
        h.m().setUseSubscription(subscription);
        h.socket().failConnection(error, c.code);
        drainPostedEvents();
        EXPECT_EQ(h.m().phase(), Phase::failed);
        EXPECT_EQ(h.m().status(), subscription ? c.subscription : c.ownKey);
        EXPECT_TRUE(h.m().hasBackup());
    }
}

// The text for codes without a mapping, and for no code at all.
const QString generic = connectionFailed(u"The server refused the connection."_s);

// 401 and 403 share their texts; 402 and 503 differ by provider; 409, 413 and 429 read the same
// for both providers. 404, 500, 101 and no code fall back to the generic text.
INSTANTIATE_TEST_SUITE_P(
    Codes, HandshakeRefusal,
    testing::Values(
        RefusalCase{401, deniedOwnKey, deniedSubscription}, RefusalCase{402, noCredits, noSubscriptionMinutes},
        RefusalCase{403, deniedOwnKey, deniedSubscription}, RefusalCase{409, alreadyRecording, alreadyRecording},
        RefusalCase{413, exceedsMinutes, exceedsMinutes}, RefusalCase{429, rateLimited, rateLimited},
        RefusalCase{503, providerUnavailable, subscriptionBusy},
        RefusalCase{404, generic, generic}, RefusalCase{500, generic, generic}, RefusalCase{101, generic, generic},
        RefusalCase{std::nullopt, generic, generic}),
    [](const testing::TestParamInfo<RefusalCase> &info) {
        // Test names are "Code" plus the number, or "NoCode".
        return info.param.code ? "Code" + std::to_string(*info.param.code) : std::string("NoCode");
    });

// A send error fails with connectionFailed and its message even though a 401 handshake status is
// set; only one binary chunk is sent before the failure.
TEST(DictationSession, AFailedSendFailsWithTheConnectionTextWithoutACode)
{
    ModelHarness h;
    h.startRecording();
    h.socket().handshakeStatus = 401; // not consulted for a send error
    h.socket().sendError = Error::platform(u"WebSocket"_s, 3, u"Broken pipe."_s);
    h.speak(0.3);
    h.serverSends(created);
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), connectionFailed(u"Broken pipe."_s));
    EXPECT_EQ(h.socket().sentBinary().size(), 1);
    EXPECT_TRUE(h.m().hasBackup());
}

TEST(DictationSession, AStreamThatCannotKeepUpFailsWithTheCapturesMessage)
{
    ModelHarness h;
    h.startRecording();
    // The service never accepts: the capture's buffer of 2000 chunks overflows.
    h.speak(210);
    h.serverSends(created);
    // On transcript.created exactly the 2000 buffered chunks are sent and the session fails with
    // tooSlow; elapsed is near 200.1 s out of the 210 s spoken.
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), tooSlow);
    EXPECT_EQ(h.socket().sentBinary().size(), 2000);
    EXPECT_TRUE(h.m().hasBackup());
    EXPECT_NEAR(h.m().elapsed(), 200.1, 0.1) << "buffers after the overflow are ignored";
}

// MARK: Late callbacks of an ended session

TEST(DictationSession, AnEventAndASendErrorOnTheirWayWhenCancelledChangeNothing)
{
    // With dropsCallbacksOnClose false, the fake socket still delivers after close. A send error
    // and a done event are both on their way before the cancel, yet neither of them, nor a 60 s
    // wait, may change the cancelled state, the empty transcript or the clipboard.
    ModelHarness h;
    h.startRecording();
    h.socket().dropsCallbacksOnClose = false; // a transport racing with the close
    h.socket().sendError = Error::platform(u"WebSocket"_s, 3, u"late send failure"_s);
    h.speak(0.3);
    h.fakes.clipboard.text = u"mine"_s;
    h.socket().deliverText(created);
    QCoreApplication::sendPostedEvents(); // "created" opens the latch; the first send's error is on its way
    ASSERT_EQ(h.socket().sentBinary().size(), 1);
    h.socket().deliverText(done("late"));

    h.m().cancel();
    drainPostedEvents();
    h.fakes.clock.advance(60s);
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::cancelled);
    EXPECT_EQ(h.m().status(), stoppedKept);
    EXPECT_EQ(h.m().transcript(), QString());
    EXPECT_EQ(h.fakes.clipboard.text, u"mine"_s);
}

// The first failed send fails the session while the receiver is still waiting. A late error event
// and a 60 s wait leave the failure text as it was.
TEST(DictationSession, LateEventsAndDeadlinesAfterAFailureChangeNothing)
{
    ModelHarness h;
    h.startRecording();
    h.socket().dropsCallbacksOnClose = false;
    h.socket().sendError = Error::platform(u"WebSocket"_s, 3, u"send failure"_s);
    h.speak(0.3);
    h.serverSends(created); // the first chunk's send fails the session
    // The failure text adds a period to the socket message: "send failure" becomes "send
    // failure.".
    ASSERT_EQ(h.m().status(), connectionFailed(u"send failure."_s));
    ASSERT_TRUE(h.socket().isReceiving()) << "the receiver's wait is still out";

    h.socket().deliverLate(R"({"type":"error","message":"late error"})");
    drainPostedEvents();
    h.fakes.clock.advance(60s);
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), connectionFailed(u"send failure."_s));
}

// After the 25 s deadline has failed the session, a late done must change neither the empty
// transcript nor the clipboard text captured here.
TEST(DictationSession, ALateDoneAfterADeadlineFailureChangesNothing)
{
    ModelHarness h;
    h.startRecording();
    h.socket().dropsCallbacksOnClose = false;
    h.serverSends(created);
    h.speak(0.2);
    h.press(); // stop; the answer never comes in time
    h.fakes.clock.advance(25s);
    ASSERT_EQ(h.m().status(), tooLong);
    const QString clipboard = h.fakes.clipboard.text;

    h.socket().deliverLate(done("late"));
    drainPostedEvents();
    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), tooLong);
    EXPECT_EQ(h.m().transcript(), QString());
    EXPECT_EQ(h.fakes.clipboard.text, clipboard);
}

// MARK: The deferred start while the saved key loads

TEST(DictationSession, OnePressDuringTheKeyLoadStartsRecordingOnceTheKeyIsThere)
{
    // GatedLoader holds the credential load until answer(). A press in the meantime arms a
    // deferred start, shown as startAfterLoad, and the loaded key then starts recording with that
    // key in the Authorization header.
    ModelHarness h;
    GatedLoader load;
    h.create(true, load.loader());
    EXPECT_TRUE(h.m().isLoadingCredentials());
    EXPECT_EQ(h.m().status(), loadingKey);
    h.press();
    EXPECT_EQ(h.m().status(), startAfterLoad);
    EXPECT_EQ(h.m().phase(), Phase::idle);

    load.answer(u"stored-key"_s);
    ASSERT_TRUE(h.settleCredentialLoad());
    EXPECT_TRUE(h.m().hasKey());
    EXPECT_EQ(h.m().phase(), Phase::recording);
    EXPECT_EQ(h.socket().request->rawHeader("Authorization"), "Bearer stored-key");
}

// The second press withdraws the deferred start: the status returns to loadingKey and, once the
// key has loaded, to ready, with no socket opened.
TEST(DictationSession, ASecondPressDuringTheKeyLoadWithdrawsTheStart)
{
    ModelHarness h;
    GatedLoader load;
    h.create(true, load.loader());
    h.press();
    h.press();
    EXPECT_EQ(h.m().status(), loadingKey);
    load.answer(u"stored-key"_s);
    ASSERT_TRUE(h.settleCredentialLoad());
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), ready);
    EXPECT_TRUE(h.fakes.webSockets.connections.empty());
}

// A load that finds no key drops the deferred start and asks for a key through the settings.
TEST(DictationSession, APressDuringALoadThatFindsNoKeyStartsNothing)
{
    ModelHarness h;
    GatedLoader load;
    h.create(true, load.loader());
    h.press();
    load.answer(QString());
    ASSERT_TRUE(h.settleCredentialLoad());
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), addKey);
    EXPECT_TRUE(h.m().showSettings());
    EXPECT_TRUE(h.fakes.webSockets.connections.empty());
}

TEST(DictationSession, WithTheSubscriptionRouteAPressDuringTheKeyLoadIsNotDeferred)
{
    ModelHarness h;
    h.settings.setValue(u"useSubscription"_s, true);
    GatedLoader load;
    h.create(true, load.loader());
    EXPECT_EQ(h.m().status(), ready) << "the load leaves the status alone on this route";
    h.press();
    EXPECT_TRUE(h.m().showSettings()) << "the normal checks ran";
    EXPECT_EQ(h.m().status(), ready);
    // Answers the gated load so it is not left pending when the test ends.
    load.answer(QString());
}

// A session key given during the load ends the loading state and drops the deferred start. The
// load's later empty answer must not change the key, the settings request, the status or the
// phase.
TEST(DictationSession, AKeyGivenDuringTheLoadWinsOverTheLoadsResult)
{
    ModelHarness h;
    GatedLoader load;
    h.create(true, load.loader());
    h.press(); // armed, then dropped by the key action
    ASSERT_TRUE(h.m().useKeyForSession(u"session-key"_s));
    EXPECT_FALSE(h.m().isLoadingCredentials());
    load.answer(QString());
    // The load's answer arrives and is ignored: nothing observable may change.
    QThreadPool::globalInstance()->waitForDone();
    drainPostedEvents();
    EXPECT_TRUE(h.m().hasKey());
    EXPECT_FALSE(h.m().keyIsPersistent());
    EXPECT_FALSE(h.m().showSettings());
    EXPECT_EQ(h.m().status(), sessionKeyReady);
    EXPECT_EQ(h.m().phase(), Phase::idle);
}

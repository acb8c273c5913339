/*
 * Tests for how a DictationModel delivers a final transcript, run against the ModelHarness fakes
 * with no network or real clipboard. Each parameterized case builds a DeliveryScene and changes it
 * at two points: before the recording starts and between the live stream and the final event. It
 * then sends the final text and lets one second of the fake clock pass. After that it checks
 * phase, indicator, status, transcript, clipboard, how often the target was activated, and how
 * many pastes were posted. Further tests cover a paste still waiting when the user presses or
 * cancels, and the copy() command, which works in any phase.
 */
#include "FakeRunningApplication.h"
#include "ModelHarness.h"
#include "StatusTexts.h"

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using namespace std::chrono_literals;
using Phase = DictationModel::Phase;

namespace {

// A dictation into a text editor: the editor is in front when the recording starts and stays
// there unless a case moves it.
struct DeliveryScene
{
    ModelHarness h;
    // Three distinct fake applications. Only target's activations are counted, while self and
    // other are the ones a case puts in front to keep the target out of the front.
    std::shared_ptr<FakeRunningApplication> target = std::make_shared<FakeRunningApplication>(77, u"Kate"_s);
    std::shared_ptr<FakeRunningApplication> self = std::make_shared<FakeRunningApplication>(4242, u"Voxtrel"_s);
    std::shared_ptr<FakeRunningApplication> other = std::make_shared<FakeRunningApplication>(99, u"Files"_s);

    // Auto-paste is on, and the transcript and clipboard start with known text, so each case can
    // see whether delivery replaced them or left them alone.
    DeliveryScene()
    {
        h.create(false);
        h.m().setAutoPaste(true);
        h.m().setTranscript(u"previous"_s);
        h.fakes.workspace.frontmost = target;
        h.fakes.clipboard.text = u"old clip"_s;
    }

    // The server's "created" reply comes before any speech, so the 0.3 seconds of audio belong to
    // a running stream.
    void record()
    {
        h.startRecording();
        h.serverSends(created);
        h.speak(0.3);
    }

    // Sends the final event. Whitespace-only text counts as no speech, as the BlankText case
    // shows.
    void finishWith(const char *text)
    {
        h.serverSends(done(text));
    }
};

// No-op hook for cases that change nothing at that point.
void nothing(DeliveryScene &) {}
}

struct DeliveryCase
{
    const char *name;
    // Runs before record(). A front application set here is the one seen when the recording
    // starts. In NoTarget and TargetIsThisProgram, the editor is brought back to the front before
    // the final event, yet nothing is activated or pasted.
    std::function<void(DeliveryScene &)> beforeStart;
    // Runs after the stream is live and before the final event, so it changes the conditions the
    // paste meets, not the target chosen at the start.
    std::function<void(DeliveryScene &)> beforeDone;
    const char *finalText;
    Phase phase;
    DictationIndicator indicator;
    QString status;
    QString transcript;
    QString clipboard;
    // Counted on scene.target only, so an activation of any other fake application is not seen
    // here.
    int activations;
    int posted;
};

using Completion = testing::TestWithParam<DeliveryCase>;

// Every case ends with the socket closed normally (code 1000) and the recording kept as a backup,
// whatever happened to the text.
TEST_P(Completion, EndsAsItsOutcomeSays)
{
    const DeliveryCase &c = GetParam();
    DeliveryScene scene;
    c.beforeStart(scene);
    scene.record();
    c.beforeDone(scene);
    scene.finishWith(c.finalText);
    scene.h.fakes.clock.advance(1s); // any paste wait runs out

    DictationModel &m = scene.h.m();
    EXPECT_EQ(m.phase(), c.phase);
    EXPECT_EQ(m.indicator(), c.indicator);
    EXPECT_EQ(m.status(), c.status);
    EXPECT_EQ(m.transcript(), c.transcript);
    EXPECT_EQ(scene.h.fakes.clipboard.text, c.clipboard);
    EXPECT_EQ(scene.target->activationCount, c.activations);
    EXPECT_EQ(scene.h.fakes.pasteKeys.posted, c.posted);
    EXPECT_EQ(scene.h.socket().closeCode, 1000);
    EXPECT_TRUE(m.hasBackup());
}

// The clipboard expectation of ClipboardUnavailable is an empty string, because the refusing fake
// clipboard reads back as empty. Only the last two cases post a paste. The nameless application
// gets the generic "your app" wording, and its padded text is delivered exactly as sent.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Completion,
    testing::Values(
        DeliveryCase{"BlankText", nothing, nothing, " \\n\\t ", Phase::idle, DictationIndicator::empty, noSpeech,
                     u"previous"_s, u"old clip"_s, 0, 0},
        DeliveryCase{"ClipboardUnavailable", nothing, [](DeliveryScene &s) { s.h.fakes.clipboard.writable = false; },
                     "hello", Phase::failed, DictationIndicator::failed, clipboardUnavailable, u"hello"_s, QString(), 0, 0},
        DeliveryCase{"AutoPasteOff", [](DeliveryScene &s) { s.h.m().setAutoPaste(false); }, nothing, "hello",
                     Phase::idle, DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 0, 0},
        DeliveryCase{"NoTarget", [](DeliveryScene &s) { s.h.fakes.workspace.frontmost = nullptr; },
                     [](DeliveryScene &s) { s.h.fakes.workspace.frontmost = s.target; }, "hello", Phase::idle,
                     DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 0, 0},
        DeliveryCase{"TargetIsThisProgram", [](DeliveryScene &s) { s.h.fakes.workspace.frontmost = s.self; },
                     [](DeliveryScene &s) { s.h.fakes.workspace.frontmost = s.target; }, "hello", Phase::idle,
                     DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 0, 0},
        DeliveryCase{"NotTrusted", nothing, [](DeliveryScene &s) { s.h.fakes.accessibility.trusted = false; }, "hello",
                     Phase::idle, DictationIndicator::copied, needsAccessibility, u"hello"_s, u"hello"_s, 0, 0},
        DeliveryCase{"TargetQuit", nothing, [](DeliveryScene &s) { s.target->terminated = true; }, "hello",
                     Phase::idle, DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 0, 0},
        DeliveryCase{"TargetQuitWhileWaiting", nothing,
                     [](DeliveryScene &s) {
                         // The target is activated once and quits during the wait that follows, so
                         // the paste is dropped: one activation, nothing posted.
                         s.h.fakes.workspace.frontmost = s.self;
                         // Captures the scene by reference. This is valid because the scene lives
                         // in the test body until after the clock has run.
                         s.target->onActivate = [&s] { s.target->terminated = true; };
                     },
                     "hello", Phase::idle, DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 1, 0},
        DeliveryCase{"TargetNeverFrontmost", nothing, [](DeliveryScene &s) { s.h.fakes.workspace.frontmost = s.other; },
                     "hello", Phase::idle, DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 1, 0},
        DeliveryCase{"ActivationRefused", nothing,
                     [](DeliveryScene &s) {
                         // The model asks once for activation and is refused, so the text stays
                         // only on the clipboard.
                         s.h.fakes.workspace.frontmost = s.self;
                         s.target->acceptsActivation = false;
                     },
                     "hello", Phase::idle, DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 1, 0},
        DeliveryCase{"KeyEventsCannotBeCreated", nothing,
                     [](DeliveryScene &s) { s.h.fakes.pasteKeys.canCreateEvents = false; }, "hello", Phase::idle,
                     DictationIndicator::copied, copied, u"hello"_s, u"hello"_s, 0, 0},
        DeliveryCase{"PastedIntoTheTargetBroughtToTheFront", nothing,
                     [](DeliveryScene &s) {
                         s.h.fakes.workspace.frontmost = s.self;
                         // Activation puts the target in front, which is the one path in this set
                         // where an activation leads to a posted paste.
                         s.target->onActivate = [&s] { s.h.fakes.workspace.frontmost = s.target; };
                     },
                     "hello", Phase::idle, DictationIndicator::delivered,
                     u"Sent to Kate and copied to your clipboard."_s, u"hello"_s, u"hello"_s, 1, 1},
        DeliveryCase{"PastedIntoAnAppWithoutAName", [](DeliveryScene &s) { s.target->name = std::nullopt; }, nothing,
                     " Final. ", Phase::idle, DictationIndicator::delivered,
                     u"Sent to your app and copied to your clipboard."_s, u" Final. "_s, u" Final. "_s, 0, 1}),
    caseName);

// With another application in front, the paste waits. Meanwhile the session stays in finishing,
// the clipboard already holds the text, and a press opens no second connection. The wait ends
// after exactly 250 ms: still finishing at 249 ms, idle one millisecond later.
TEST(Delivery, APendingPasteKeepsTheSessionFinishingAndIgnoresThePress)
{
    DeliveryScene scene;
    scene.record();
    scene.h.fakes.workspace.frontmost = scene.other;
    scene.finishWith("hello");
    DictationModel &m = scene.h.m();
    EXPECT_EQ(m.phase(), Phase::finishing);
    EXPECT_EQ(m.indicator(), DictationIndicator::delivering);
    EXPECT_EQ(m.status(), listening) << "unchanged until the paste ends";
    EXPECT_EQ(scene.h.fakes.clipboard.text, u"hello"_s) << "the clipboard comes first";

    scene.h.press();
    // Still one web socket, so the press did not start a new session.
    EXPECT_EQ(scene.h.fakes.webSockets.connections.size(), 1u);
    EXPECT_EQ(m.phase(), Phase::finishing);

    scene.h.fakes.clock.advance(249ms);
    EXPECT_EQ(m.phase(), Phase::finishing);
    scene.h.fakes.clock.advance(1ms);
    EXPECT_EQ(m.phase(), Phase::idle);
    EXPECT_EQ(m.status(), copied);
}

// After cancel(), bringing the target to the front must not revive the paste. The check is on
// attempts, not just on posted pastes, so not even a try is made.
TEST(Delivery, CancelAbandonsAPendingPaste)
{
    DeliveryScene scene;
    scene.record();
    scene.h.fakes.workspace.frontmost = scene.self;
    scene.finishWith("hello");
    ASSERT_EQ(scene.h.m().indicator(), DictationIndicator::delivering);

    scene.h.m().cancel();
    scene.h.fakes.workspace.frontmost = scene.target; // too late: nobody may paste now
    scene.h.fakes.clock.advance(1s);
    EXPECT_EQ(scene.h.m().phase(), Phase::idle);
    EXPECT_EQ(scene.h.m().indicator(), DictationIndicator::cancelled);
    EXPECT_EQ(scene.h.m().status(), stoppedKept);
    EXPECT_EQ(scene.h.fakes.pasteKeys.attempts, 0);
}

// MARK: copy()

struct CopyCase
{
    // One copy() case: the transcript to copy, whether the fake clipboard accepts text, and the
    // indicator, status and clipboard expected afterwards.
    const char *name;
    QString transcript;
    bool clipboardWritable;
    DictationIndicator indicator;
    QString status;
    QString clipboard;
};

using CopyCommand = testing::TestWithParam<CopyCase>;

// The indicator starts as failed, so a case that changes nothing can be told apart from one that
// sets copied.
TEST_P(CopyCommand, PutsTheTranscriptOnTheClipboardAgain)
{
    const CopyCase &c = GetParam();
    ModelHarness h;
    h.create(false);
    h.m().setIndicator(DictationIndicator::failed);
    h.m().setTranscript(c.transcript);
    h.fakes.clipboard.text = u"old clip"_s;
    h.fakes.clipboard.writable = c.clipboardWritable;
    h.m().copy();
    EXPECT_EQ(h.m().indicator(), c.indicator);
    EXPECT_EQ(h.m().status(), c.status);
    EXPECT_EQ(h.fakes.clipboard.text, c.clipboard);
    EXPECT_EQ(h.m().phase(), Phase::idle);
}

// An empty transcript leaves everything as it was, with status ready. A transcript of spaces only
// reports a failed copy and leaves the old clipboard. A refusing clipboard reports the same
// failure and reads back empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyCommand,
    testing::Values(
        CopyCase{"EmptyTranscriptChangesNothing", QString(), true, DictationIndicator::failed,
                 ready, u"old clip"_s},
        CopyCase{"Text", u"dictated text"_s, true, DictationIndicator::copied, copied, u"dictated text"_s},
        CopyCase{"SpacesOnly", u"   "_s, true, DictationIndicator::failed,
                 copyFailed, u"old clip"_s},
        CopyCase{"ClipboardRefuses", u"dictated text"_s, false, DictationIndicator::failed,
                 copyFailed, QString()}),
    caseName);

// copy() takes whatever transcript is current, even one edited during recording, and keeps the
// phase. A later partial result from the server then overwrites the hand-edited text.
TEST(Delivery, CopyWorksWhateverThePhaseAndKeepsIt)
{
    ModelHarness h;
    h.startRecording();
    h.m().setTranscript(u"edited by hand"_s);
    h.m().copy();
    EXPECT_EQ(h.m().phase(), Phase::recording);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::copied);
    EXPECT_EQ(h.fakes.clipboard.text, u"edited by hand"_s);
    h.serverSends(created);
    h.serverSends(partial("still listening"));
    EXPECT_EQ(h.m().transcript(), u"still listening"_s);
}

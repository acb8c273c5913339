// Finished dictations delivered through the desktop portal's keyboard and clipboard, as on GNOME
// and KDE Plasma under Wayland: the model on the real portal adapters against the stand-in portal
// on a private session bus, with the workspace that knows only whether this program's own window
// has the focus. The microphone and the speech service are the usual doubles.
#include "FocusOnlyWorkspace.h"
#include "KeyboardControlRecord.h"
#include "ModelHarness.h"
#include "PortalClipboard.h"
#include "PortalKeyboardTrust.h"
#include "PortalPasteKeyPoster.h"
#include "PrivateBus.h"
#include "RemoteDesktopSession.h"
#include "StandInPortalProcess.h"
#include "StatusTexts.h"
#include "SystemClock.h"


using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;
using platform::portal::RemoteDesktopSession;

namespace {
const QStringList pasteChord{u"+ffe3"_s, u"+76"_s, u"-76"_s, u"-ffe3"_s};
constexpr uint refuse = 1;

// How keyboard control stands before dictating: granted, never asked for, refused, or granted
// while the clipboard consent is refused.
enum class Consent { granted, neverAsked, refused, clipboardRefused };
// When this program's own window has the focus: never, from the start of recording, or only as the
// final transcript arrives.
enum class Focus { elsewhere, ownWindowAtStart, ownWindowWhenTheTextArrives };
// GNOME's compositor has no data control, so its clipboard is the portal's; KDE Plasma's has
// (another adapter, a clipboard in memory here).
enum class ClipboardRoute { portal, dataControl };

// One scenario plus the outcome it must end in: the indicator, the status text and whether paste
// keys reached the portal.
struct PortalCase
{
    const char *name;
    Consent consent;
    Focus focus;
    ClipboardRoute clipboard;
    DictationIndicator indicator;
    QString status;
    bool keysPosted;
};

// Prints a case by its name in gtest's output.
std::ostream &operator<<(std::ostream &out, const PortalCase &c)
{
    return out << c.name;
}

class PortalDelivery : public testing::TestWithParam<PortalCase>
{
protected:
    PrivateBus bus;
    StandInPortalProcess portal{bus.address(), bus.connect(u"control"_s)};
    QTemporaryDir state;
    SystemClock clock;
    std::unique_ptr<RemoteDesktopSession> session;
    std::unique_ptr<platform::portal::PortalKeyboardTrust> trust;
    std::unique_ptr<platform::portal::PortalPasteKeyPoster> poster;
    std::unique_ptr<platform::portal::PortalClipboard> clipboard;
    // Qt's offscreen platform never takes the focus away again, so the test says where it is.
    bool ownWindowFocused = false;
    // Answers each focus question from ownWindowFocused, which dictate sets.
    platform::FocusOnlyWorkspace workspace{[this] { return ownWindowFocused; }};
    ModelHarness h;

    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(portal.start({u"--remote-desktop"_s, u"2"_s, u"--clipboard"_s, u"1"_s}));
        // The session has its own bus connection and keeps its keyboard-control record in a file
        // in the temporary state folder.
        session = std::make_unique<RemoteDesktopSession>(
            bus.connect(u"voxtrel"_s), clock, u"app.voxtrel.Test"_s,
            platform::portal::KeyboardControlRecord(state.filePath(u"keyboard-control"_s)));
        trust = std::make_unique<platform::portal::PortalKeyboardTrust>(*session);
        poster = std::make_unique<platform::portal::PortalPasteKeyPoster>(*session);
        clipboard = std::make_unique<platform::portal::PortalClipboard>(*session);
        // Replaced before the model is made: keyboard trust, paste keys, workspace and clock come
        // from here, the clipboard is the portal's only on the portal route, and every other port
        // stays a harness double.
        h.platform = [this] {
            DictationPlatform fakes = h.fakes.platform();
            platform::Clipboard &copies = GetParam().clipboard == ClipboardRoute::portal
                                          ? static_cast<platform::Clipboard &>(*clipboard)
                                          : h.fakes.clipboard;
            return DictationPlatform{fakes.microphone, workspace,     fakes.programActivation, copies,
                                     *trust,           *poster,       fakes.audioInputs,       fakes.webSockets,
                                     clock,            fakes.secrets, fakes.browser,           fakes.saveDialog,
                                     fakes.blockingCalls};
        };
        h.create(false);
        h.m().setAutoPaste(true);
        // Waits until the session is idle before any consent is asked for.
        session->resume();
        ASSERT_TRUE(processEventsUntil([&] { return session->state() == RemoteDesktopSession::State::idle; }));
    }
    void TearDown() override
    {
        // The model goes first, then the adapters, then the session they were built on, the
        // reverse of creation.
        h.model.reset();
        clipboard.reset();
        poster.reset();
        trust.reset();
        session.reset();
    }

    // The user asks from the settings, and the desktop answers.
    void askForKeyboardControl(RemoteDesktopSession::State expected)
    {
        trust->requestUserGrant();
        ASSERT_TRUE(processEventsUntil([&] { return session->state() == expected; }));
    }


    // A whole dictation; returns once its delivery has ended.
    bool dictate(const QString &text, Focus focus)
    {
        // Focus is set once before recording and again just before the final transcript, so each
        // Focus value is true at only one of those moments.
        ownWindowFocused = focus == Focus::ownWindowAtStart;
        h.startRecording();
        h.serverSends(created);
        h.speak(0.3);
        ownWindowFocused = focus == Focus::ownWindowWhenTheTextArrives;
        h.serverSends(done(text.toUtf8().constData()));
        // Returns whether the model left the finishing phase, meaning delivery ended, within the
        // wait.
        return processEventsUntil([this] { return h.m().phase() != Phase::finishing; });
    }

    QStringList keysyms() { return portal.ask(u"Keysyms"_s).toStringList(); }

    // What a program pasting now would get from the clipboard.
    QString pastedFromClipboard()
    {
        if (GetParam().clipboard == ClipboardRoute::dataControl)
            return h.fakes.clipboard.text;
        if (!portal.ask(u"Paste"_s, {u"text/plain;charset=utf-8"_s}).isValid())
            return {};
        processEventsUntil([&] { return portal.status().value(u"transferDone"_s).toBool(); });
        return portal.status().value(u"transferText"_s).toString();
    }
};
}

// Sets up consent, notes the portal's dialog count, runs two dictations that must end alike, then
// checks the posted keys, that no key is still held and that no dialog was added.
TEST_P(PortalDelivery, EndsAsItsOutcomeSays)
{
    const PortalCase &c = GetParam();
    switch (c.consent) {
    case Consent::granted:
        askForKeyboardControl(RemoteDesktopSession::State::started);
        break;
    case Consent::neverAsked:
        break;
    case Consent::refused:
        // The Consent control is set to refuse before the request, so the session ends refused.
        ASSERT_TRUE(portal.control(u"Consent"_s, {refuse}));
        askForKeyboardControl(RemoteDesktopSession::State::refused);
        break;
    case Consent::clipboardRefused:
        // Keyboard control is granted while only the clipboard consent is refused, so the session
        // still reaches started.
        ASSERT_TRUE(portal.control(u"ClipboardConsent"_s, {false}));
        askForKeyboardControl(RemoteDesktopSession::State::started);
        break;
    }
    // Taken after consent is settled, so the dictations themselves must open no dialog.
    const int dialogs = portal.status().value(u"rdDialogs"_s).toInt();

    // Twice: the second dictation ends the same way and asks the desktop nothing new.
    for (const QString &text : {u"Grüße aus Voxtrel — 2 × 3"_s, u"second"_s}) {
        // The first text holds non-ASCII characters, so it must come through the clipboard intact
        // as UTF-8.
        ASSERT_TRUE(dictate(text, c.focus));
        DictationModel &model = h.m();
        EXPECT_EQ(model.transcript(), text);
        EXPECT_EQ(model.indicator(), c.indicator);
        EXPECT_EQ(model.status(), c.status);
        // A failed delivery must leave the clipboard empty; otherwise the session is idle and the
        // clipboard holds the transcript.
        if (c.indicator == DictationIndicator::failed) {
            EXPECT_EQ(pastedFromClipboard(), QString()) << "nothing was copied";
        } else {
            EXPECT_EQ(model.phase(), Phase::idle);
            EXPECT_EQ(pastedFromClipboard(), text);
        }
    }
    // Two paste chords where keys are posted, one per dictation, and none otherwise.
    EXPECT_EQ(keysyms(), c.keysPosted ? pasteChord + pasteChord : QStringList());
    EXPECT_EQ(portal.status().value(u"heldKeys"_s).toInt(), 0);
    EXPECT_EQ(portal.status().value(u"rdDialogs"_s).toInt(), dialogs);
}

// Without keyboard control the portal clipboard route fails with clipboardUnavailable, while data
// control still copies and asks for accessibility; with the own window in front the text is only
// copied.
INSTANTIATE_TEST_SUITE_P(
    Desktops, PortalDelivery,
    testing::Values(
        PortalCase{"PastedIntoTheFocusedApplication", Consent::granted, Focus::elsewhere, ClipboardRoute::portal,
                   DictationIndicator::delivered, StatusTexts::sentTo(u"your app"_s), true},
        PortalCase{"OwnWindowInFrontAtStart", Consent::granted, Focus::ownWindowAtStart, ClipboardRoute::portal,
                   DictationIndicator::copied, StatusTexts::copied, false},
        PortalCase{"OwnWindowInFrontWhenTheTextArrives", Consent::granted, Focus::ownWindowWhenTheTextArrives,
                   ClipboardRoute::portal, DictationIndicator::copied, StatusTexts::copied, false},
        PortalCase{"KeyboardControlNeverAskedFor", Consent::neverAsked, Focus::elsewhere, ClipboardRoute::portal,
                   DictationIndicator::failed, StatusTexts::clipboardUnavailable, false},
        PortalCase{"KeyboardControlRefused", Consent::refused, Focus::elsewhere, ClipboardRoute::portal,
                   DictationIndicator::failed, StatusTexts::clipboardUnavailable, false},
        PortalCase{"ClipboardRefused", Consent::clipboardRefused, Focus::elsewhere, ClipboardRoute::portal,
                   DictationIndicator::failed, StatusTexts::clipboardUnavailable, false},
        PortalCase{"DataControlPastedIntoTheFocusedApplication", Consent::granted, Focus::elsewhere,
                   ClipboardRoute::dataControl, DictationIndicator::delivered, StatusTexts::sentTo(u"your app"_s), true},
        PortalCase{"DataControlKeyboardControlNeverAskedFor", Consent::neverAsked, Focus::elsewhere,
                   ClipboardRoute::dataControl, DictationIndicator::copied, StatusTexts::needsAccessibility, false},
        PortalCase{"DataControlKeyboardControlRefused", Consent::refused, Focus::elsewhere,
                   ClipboardRoute::dataControl, DictationIndicator::copied, StatusTexts::needsAccessibility, false}),
    [](const testing::TestParamInfo<PortalCase> &info) { return std::string(info.param.name); });

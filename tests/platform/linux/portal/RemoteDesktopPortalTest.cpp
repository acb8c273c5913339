/*
 * Drives the program's RemoteDesktop keyboard control and portal clipboard against a portal
 * process on a private session bus, checking what it asks for, posts and remembers. Each test
 * starts the portal with chosen interface versions, then builds one RemoteDesktopSession per
 * simulated run, with PortalKeyboardTrust and PortalPasteKeyPoster both built over that session.
 * The clock and the state folder outlive the runs, so a keyboard-control record written by one run
 * is what the next run reads. The portal's status counters and its Keysyms log show what reached
 * the desktop, while portal.control steers consent, revocation and key failures.
 */
#include "KeyboardControlRecord.h"
#include "PortalClipboard.h"
#include "PortalKeyboardTrust.h"
#include "PortalPasteKeyPoster.h"
#include "RemoteDesktopSession.h"
#include "StandInPortalProcess.h"

#include "ManualClock.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::portal::KeyboardControlRecord;
using platform::portal::PortalClipboard;
using platform::portal::PortalKeyboardTrust;
using platform::portal::PortalPasteKeyPoster;
using platform::portal::RemoteDesktopSession;
using State = RemoteDesktopSession::State;

namespace {
const QStringList pasteChord{u"+ffe3"_s, u"+76"_s, u"-76"_s, u"-ffe3"_s}; // Control_L and v, down then up
// Answers handed to the portal's Consent control, under the names the tests read them by.
constexpr uint grant = 0;
constexpr uint refuse = 1;

// The program's keyboard control and clipboard against the stand-in portal on a private session
// bus. Each run of the program is one RemoteDesktopSession; the state folder outlives them.
class RemoteDesktopPortalTest : public testing::Test
{
protected:
    PrivateBus bus;
    ManualClock clock;
    QTemporaryDir state;
    // Declared after bus so the bus address exists when the portal is built; members are destroyed
    // in reverse order, so the portal goes before the bus.
    StandInPortalProcess portal{bus.address(), bus.connect(u"control"_s)};
    std::unique_ptr<RemoteDesktopSession> session;
    std::unique_ptr<PortalKeyboardTrust> trust;
    std::unique_ptr<PortalPasteKeyPoster> poster;
    // Numbers each run's connection name (run1, run2, ...), so every run talks to the portal over
    // a fresh connection.
    int runs = 0;

    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs without a bus or a state
        // folder.
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(state.isValid());
    }
    // Drops the run's objects while the bus, clock and state folder they were built on still
    // exist.
    void TearDown() override { endRun(); }

    // Puts the RemoteDesktop and Clipboard interface versions on the portal's command line; with
    // the defaults the first test expects grants to be persisted.
    void startPortal(uint version = 2, uint clipboardVersion = 1)
    {
        ASSERT_TRUE(portal.start({u"--remote-desktop"_s, QString::number(version), u"--clipboard"_s,
                                  QString::number(clipboardVersion)}));
    }

    // Built anew on each call over the same file in the state folder, so every load sees what is
    // on disk now.
    KeyboardControlRecord record() const { return KeyboardControlRecord(state.filePath(u"keyboard-control"_s)); }

    // A run of the program: its own connection, as the portal ends a session with its caller's.
    void newRun()
    {
        // Ends the previous run before the next connects, the way a restarted program would.
        endRun();
        session = std::make_unique<RemoteDesktopSession>(bus.connect(u"run%1"_s.arg(++runs)), clock,
                                                         u"app.voxtrel.Test"_s, record());
        trust = std::make_unique<PortalKeyboardTrust>(*session);
        poster = std::make_unique<PortalPasteKeyPoster>(*session);
        // Lets the session act on the record: with no record it settles idle, and with a restore
        // token it starts without a dialog.
        session->resume();
    }
    void endRun()
    {
        // The poster and the trust were built from *session, so they are dropped before it.
        poster.reset();
        trust.reset();
        session.reset();
    }

    bool settlesIn(State expected)
    {
        // Spins the event loop until the session reaches the state; false when processEventsUntil
        // gives up first.
        return processEventsUntil([&] { return session->state() == expected; });
    }
    bool askAndSettle(State expected)
    {
        // Asking the user is the one path in these tests that opens a portal dialog.
        trust->requestUserGrant();
        return settlesIn(expected);
    }
    // A counter the portal did not report reads as an invalid QVariant, and so as 0.
    int status(const QString &counter) { return portal.status().value(counter).toInt(); }
    QStringList keysyms() { return portal.ask(u"Keysyms"_s).toStringList(); }
};
}

TEST_F(RemoteDesktopPortalTest, NothingIsAskedUntilTheUserAsksThenTheChordIsPostedAndReleased)
{
    startPortal();
    newRun();
    ASSERT_TRUE(settlesIn(State::idle));
    EXPECT_FALSE(trust->isTrusted());
    EXPECT_TRUE(trust->isUserGranted()) << "the desktop has a consent to ask for";
    // No paste can be posted before a session has started.
    EXPECT_FALSE(poster->postPaste());
    EXPECT_EQ(status(u"rdCreates"_s), 0) << "no session, so no dialog, before the user asks";

    ASSERT_TRUE(askAndSettle(State::started));
    EXPECT_TRUE(trust->isTrusted());
    EXPECT_EQ(status(u"rdDialogs"_s), 1);
    EXPECT_TRUE(portal.status().value(u"persisting"_s).toBool()) << "persist_mode 2 on a version-2 portal";

    ASSERT_TRUE(poster->postPaste());
    EXPECT_EQ(keysyms(), pasteChord);
    // Zero held keys means every key pressed for the chord was released.
    EXPECT_EQ(status(u"heldKeys"_s), 0);
}

TEST_F(RemoteDesktopPortalTest, ARefusalIsRememberedUntilTheUserAsksAgain)
{
    startPortal();
    ASSERT_TRUE(portal.control(u"Consent"_s, {refuse}));
    newRun();
    ASSERT_TRUE(askAndSettle(State::refused));
    EXPECT_FALSE(trust->isTrusted());
    EXPECT_FALSE(poster->postPaste());
    // A refusal leaves no record behind for the next run to restore.
    EXPECT_FALSE(record().load().has_value());

    // Neither a paste nor the next run asks again.
    session->resume();
    newRun();
    ASSERT_TRUE(settlesIn(State::idle));
    // Neither the repeated resume nor the new run opened a second dialog.
    EXPECT_EQ(status(u"rdDialogs"_s), 1);

    ASSERT_TRUE(portal.control(u"Consent"_s, {grant}));
    // Only an explicit request asks again, and this time the consent is granted.
    ASSERT_TRUE(askAndSettle(State::started));
    EXPECT_EQ(status(u"rdDialogs"_s), 2);
    EXPECT_TRUE(trust->isTrusted());
}

TEST_F(RemoteDesktopPortalTest, KeyboardControlTakenBackEndsTrustAndIsNotAskedForAgain)
{
    startPortal();
    newRun();
    ASSERT_TRUE(askAndSettle(State::started));
    ASSERT_TRUE(record().load().has_value());

    // The portal ends the session from its side, as the desktop does when the user takes control
    // back.
    ASSERT_TRUE(portal.control(u"Revoke"_s));
    ASSERT_TRUE(settlesIn(State::refused));
    EXPECT_FALSE(trust->isTrusted());
    EXPECT_FALSE(poster->postPaste());
    EXPECT_FALSE(record().load().has_value());
    newRun();
    ASSERT_TRUE(settlesIn(State::idle));
    // The new run created no session, so the revoked control was not asked for again.
    EXPECT_EQ(status(u"rdCreates"_s), 1);
}

TEST_F(RemoteDesktopPortalTest, TheRestoreTokenInTheStateFolderStartsTheNextRunWithoutADialog)
{
    startPortal();
    newRun();
    ASSERT_TRUE(askAndSettle(State::started));
    const std::optional<QString> first = record().load();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->isEmpty());

    // Two further runs, each started from the token the previous start left in the record.
    for (int run = 0; run < 2; ++run) {
        newRun();
        ASSERT_TRUE(settlesIn(State::started)) << "run " << run;
        EXPECT_EQ(status(u"rdDialogs"_s), 1) << "run " << run;
        EXPECT_TRUE(poster->postPaste());
    }
    // Each token is good once; each start left the next one.
    EXPECT_NE(record().load(), first);
    // One start after the dialog plus one for each of the two restored runs.
    EXPECT_EQ(status(u"rdStarts"_s), 3);
}

TEST_F(RemoteDesktopPortalTest, AVersionOnePortalIsAskedWithoutPersistingAndAskedAgainNextRun)
{
    startPortal(1, 0);
    newRun();
    ASSERT_TRUE(askAndSettle(State::started));
    EXPECT_FALSE(portal.status().value(u"persisting"_s).toBool());
    // The record is present but empty: the grant is remembered without a token to restore it.
    EXPECT_EQ(record().load(), QString()) << "a grant without a token";

    // The user granted it before: the next run starts at once, and the desktop decides whether to ask.
    newRun();
    ASSERT_TRUE(settlesIn(State::started));
    // The run started without a request, yet the portal still showed a dialog, so two in all.
    EXPECT_EQ(status(u"rdDialogs"_s), 2);
}

TEST_F(RemoteDesktopPortalTest, WithoutTheRemoteDesktopPortalThereIsNoConsentToAskFor)
{
    // Started without arguments, the portal offers no RemoteDesktop interface.
    ASSERT_TRUE(portal.start());
    newRun();
    ASSERT_TRUE(settlesIn(State::unavailable));
    EXPECT_FALSE(trust->isUserGranted());
    EXPECT_FALSE(trust->isTrusted());
}

TEST_F(RemoteDesktopPortalTest, AMalformedRecordIsIgnoredAndNothingStarts)
{
    startPortal();
    // Each content overwrites the same file; none may load, and the new run must stay idle.
    for (const QByteArray &content : {QByteArray("granted\nwith space\n"), QByteArray("token\n"),
                                      QByteArray("granted\n") + QByteArray(5000, 'x')}) {
        QFile file(record().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // Only the first 20 bytes go into the message, which keeps the 5000-byte case readable.
        EXPECT_FALSE(record().load().has_value()) << content.left(20).constData();
        newRun();
        ASSERT_TRUE(settlesIn(State::idle));
    }
    // No malformed record led to a session being created across all three runs.
    EXPECT_EQ(status(u"rdCreates"_s), 0);
}

// Wherever the portal fails a key, every key pressed is released and the paste is not claimed.
class RemoteDesktopKeyFailureTest : public RemoteDesktopPortalTest, public testing::WithParamInterface<int>
{
};

TEST_P(RemoteDesktopKeyFailureTest, EveryPressedKeyIsReleased)
{
    startPortal();
    newRun();
    ASSERT_TRUE(askAndSettle(State::started));
    const int failing = GetParam();
    // The parameter is the index, in pasteChord, of the key call the portal will fail.
    ASSERT_TRUE(portal.control(u"FailKeysym"_s, {failing}));
    EXPECT_FALSE(poster->postPaste());
    // Releases may arrive after postPaste returns, so the held-key counter is awaited for up to
    // 2000 ms.
    EXPECT_TRUE(processEventsUntil([&] { return status(u"heldKeys"_s) == 0; }, 2000));
    const QStringList posted = keysyms();
    EXPECT_FALSE(posted.isEmpty());
    // Whatever failed, releasing Control is the last key the portal saw.
    EXPECT_TRUE(posted.last() == u"-ffe3"_s) << posted.join(u' ').toStdString();
    // For indices 0 and 1, the Control press and the V press, the log must hold no V press.
    EXPECT_FALSE(posted.contains(u"+76"_s) && failing <= 1) << "no V after a failed Ctrl";
}

// One case for each of the four calls in pasteChord.
INSTANTIATE_TEST_SUITE_P(EachCallOfTheChord, RemoteDesktopKeyFailureTest, testing::Values(0, 1, 2, 3));

TEST_F(RemoteDesktopPortalTest, ThePortalClipboardServesTheTextToEachPaste)
{
    startPortal();
    newRun();
    ASSERT_TRUE(askAndSettle(State::started));
    ASSERT_TRUE(session->hasClipboard());
    PortalClipboard clipboard(*session);
    const QString text = u"Grüße aus der Küche – 東京 “quoted”"_s;
    // Clears any earlier selection so the offered types checked below come from this write.
    clipboard.clear();
    ASSERT_TRUE(clipboard.writeText(text));
    EXPECT_TRUE(portal.status().value(u"selectionTypes"_s).toStringList().contains(u"text/plain;charset=utf-8"_s));

    // The same text must be served for both of the requested types.
    for (const QString &type : {u"text/plain;charset=utf-8"_s, u"UTF8_STRING"_s}) {
        ASSERT_TRUE(portal.ask(u"Paste"_s, {type}).isValid());
        ASSERT_TRUE(processEventsUntil([&] { return portal.status().value(u"transferDone"_s).toBool(); }));
        const QVariantMap done = portal.status();
        EXPECT_EQ(done.value(u"transferText"_s).toString(), text) << type.toStdString();
        EXPECT_TRUE(done.value(u"transferWritten"_s).toBool());
        EXPECT_TRUE(done.value(u"transferSuccess"_s).toBool());
    }

    // Another program copied meanwhile; the next dictation takes the selection back.
    ASSERT_TRUE(portal.control(u"TakeSelection"_s));
    EXPECT_FALSE(portal.ask(u"Paste"_s, {u"text/plain"_s}).isValid()) << "not ours to serve";
    // Writing again takes the selection back, and the next paste is served the new text.
    ASSERT_TRUE(clipboard.writeText(u"again"_s));
    ASSERT_TRUE(portal.ask(u"Paste"_s, {u"text/plain"_s}).isValid());
    ASSERT_TRUE(processEventsUntil([&] { return portal.status().value(u"transferDone"_s).toBool(); }));
    EXPECT_EQ(portal.status().value(u"transferText"_s).toString(), u"again"_s);
}

TEST_F(RemoteDesktopPortalTest, WithoutTheClipboardGrantedNothingIsCopied)
{
    startPortal();
    // The clipboard is refused while the keyboard part of the session is still granted.
    ASSERT_TRUE(portal.control(u"ClipboardConsent"_s, {false}));
    newRun();
    PortalClipboard clipboard(*session);
    // Writing fails before any session exists.
    EXPECT_FALSE(clipboard.writeText(u"before the session"_s));
    ASSERT_TRUE(askAndSettle(State::started));
    // The portal offered a clipboard, but without consent the session does not hold it.
    EXPECT_TRUE(session->offersClipboard());
    EXPECT_FALSE(session->hasClipboard());
    EXPECT_FALSE(clipboard.writeText(u"refused"_s));
    EXPECT_TRUE(portal.status().value(u"selectionTypes"_s).toStringList().isEmpty());
    EXPECT_TRUE(poster->postPaste()) << "the keyboard works without the clipboard";
}

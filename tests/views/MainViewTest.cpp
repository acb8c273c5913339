// The main window's content against a real model on the test doubles: what each state shows and
// enables, and which model operation each control calls.
#include "ViewHarness.h"
#include "views/kit/Brand.h"
#include "views/kit/Decoration.h"
#include "views/kit/LiveTranscriptView.h"
#include "views/kit/RecordButton.h"
#include "views/kit/RobotMark.h"
#include "views/kit/SymbolButton.h"
#include "views/kit/SymbolLabel.h"
#include "views/kit/TextButton.h"
#include "views/kit/TranscriptEditor.h"
#include "views/MainView.h"
#include "views/StatusRow.h"

#include <QAccessible>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Phase = DictationModel::Phase;
using Permission = platform::MicrophonePermission::Status;

namespace {

// A model in some state with the main view on it, laid out in a window of the main window's size.
struct Screen
{
    ViewHarness h;
    std::unique_ptr<MainView> view;

    // Any setup runs on the model before the view exists, so the view starts in that state rather
    // than reacting to it. The final drain lets layout and posted updates finish before the test
    // reads anything.
    explicit Screen(const std::function<void(ViewHarness &)> &setUp = {})
    {
        h.create(false);
        if (setUp)
            setUp(h);
        view = std::make_unique<MainView>(h.m(), h.services());
        view->resize(780, 720);
        view->show();
        drainPostedEvents();
    }

    // Looks up a descendant of the view by object name through child<T>.
    template<typename T = QWidget>
    T &get(const QString &name)
    {
        return child<T>(*view, name);
    }
    // Whether the named widget is shown as seen from the view, through shown().
    bool isShown(const QString &name) { return shown(get(name), *view); }

    // Fails at once when the widget is hidden, since a click there would silently do nothing. The
    // click lands in the widget's centre, and the drain lets the model react before the caller
    // checks.
    void click(const QString &name)
    {
        QWidget &widget = get(name);
        ASSERT_TRUE(isShown(name)) << name.toStdString();
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QRect(QPoint(), widget.size()).center());
        drainPostedEvents();
    }

    QAction *menuItem(const QString &text)
    {
        // Searches the first QMenu among the view's children; null when no action has this exact
        // text.
        for (QAction *action : view->findChild<QMenu *>()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

// A fatal assertion here only returns from this helper; the test goes on, marked failed.
void useKey(ViewHarness &h) { ASSERT_TRUE(h.m().useKeyForSession(h.apiKey)); }

// Speaks with no reply from the server, then moves the manual clock 15 s on; the model must end
// failed, and the recording is kept.
void recordAndFail(ViewHarness &h)
{
    h.startRecording();
    h.speak(1.0);
    h.fakes.clock.advance(15s);
    ASSERT_EQ(h.m().phase(), Phase::failed);
}

// A notDetermined permission leaves the press waiting in connecting, which shows the spinner while
// nothing records.
void connectWithPendingPermission(ViewHarness &h)
{
    if (!h.m().hasKey())
        useKey(h);
    h.fakes.microphone.current = Permission::notDetermined;
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::connecting);
}

void recordWords(ViewHarness &h)
{
    h.startRecording();
    h.serverSends(created);
    h.speak(0.5);
    // The double space in the partial text still counts as three words.
    h.serverSends(partial("one two  three"));
}

// Stops the recording and answers with the final text, leaving the model idle with a transcript to
// copy.
void deliver(ViewHarness &h)
{
    recordWords(h);
    h.press();
    h.serverSends(done("one two three"));
    ASSERT_EQ(h.m().phase(), Phase::idle);
}

// What the view shows in one state of the model.
struct Shown
{
    QString cardTitle;
    QString cardSymbol;
    QString placeholderTitle; // empty: no placeholder
    QString placeholderSubtitle;
    QString count;
    bool copyEnabled = false;
    // Also whether the editor is shown rather than the live view.
    bool editorEnabled = true;
    QString buttonTitle;
    QString buttonSymbol; // empty: the spinner
    bool buttonEnabled = true;
    // When true, the shortcut hint is hidden.
    bool cancelShown = false;
    bool optionsShown = false;
    // The symbol name the status row shows. The two flags below choose the recording colour over
    // the muted one for its icon and its text.
    QString statusSymbol;
    bool statusIconRed = false;
    bool statusTextRed = false;
};

struct StateCase
{
    // Becomes the suffix of the test's name.
    const char *name;
    std::function<void(ViewHarness &)> setUp;
    Shown shown;
};

const QString idleTitle = u"Your next thought goes here."_s;
const QString idleSubtitle = u"Press your shortcut and speak your mind."_s;
const QString liveTitle = u"Go on. I’m listening."_s;
const QString liveSubtitle = u"Your words appear as you speak."_s;
// The word count's text when the transcript is empty.
const QString noWords = u"One press. Any text field."_s;

class MainViewState : public testing::TestWithParam<StateCase>
{};

// Builds a Screen in the case's state and checks every field of Shown against the widgets.
TEST_P(MainViewState, ShowsAndEnablesWhatTheStateSays)
{
    Screen s(GetParam().setUp);
    const Shown &expected = GetParam().shown;

    auto &title = s.get<SymbolLabel>(u"cardTitle"_s);
    EXPECT_EQ(title.text(), expected.cardTitle);
    EXPECT_EQ(title.symbol(), expected.cardSymbol);
    // The placeholder is shown exactly when a title is expected, and then holds two labels, title
    // first.
    EXPECT_EQ(s.isShown(u"placeholder"_s), !expected.placeholderTitle.isEmpty());
    if (!expected.placeholderTitle.isEmpty()) {
        const QList<QLabel *> lines = s.get(u"placeholder"_s).findChildren<QLabel *>();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0]->text(), expected.placeholderTitle);
        EXPECT_EQ(lines[1]->text(), expected.placeholderSubtitle);
    }
    EXPECT_EQ(s.get<QLabel>(u"wordCount"_s).text(), expected.count);
    EXPECT_EQ(s.get(u"copyText"_s).isEnabled(), expected.copyEnabled);
    EXPECT_EQ(s.get(u"transcriptEditor"_s).isEnabled(), expected.editorEnabled);
    EXPECT_EQ(s.isShown(u"transcriptEditor"_s), expected.editorEnabled) << "the live view stands in while busy";

    auto &record = s.get<RecordButton>(u"recordButton"_s);
    EXPECT_EQ(record.text(), expected.buttonTitle);
    EXPECT_EQ(record.symbol(), expected.buttonSymbol);
    EXPECT_EQ(record.isSpinning(), expected.buttonSymbol.isEmpty());
    EXPECT_EQ(record.isEnabled(), expected.buttonEnabled);
    EXPECT_EQ(s.isShown(u"cancel"_s), expected.cancelShown);
    // Cancel stays enabled even while hidden; only its visibility follows the state.
    EXPECT_TRUE(s.get(u"cancel"_s).isEnabled());
    EXPECT_EQ(s.isShown(u"shortcutTitle"_s), !expected.cancelShown) << "the shortcut hint when not busy";
    EXPECT_EQ(s.isShown(u"recordingOptions"_s), expected.optionsShown);

    EXPECT_EQ(s.view->findChild<StatusRow *>()->shownSymbol(), expected.statusSymbol);
    // The icon is a picture, so its colour is sampled and compared within sameColour's tolerance;
    // the status text's colour is compared exactly.
    const QColor iconColour = pictureColour(s.get<QLabel>(u"statusIcon"_s));
    EXPECT_TRUE(sameColour(iconColour, expected.statusIconRed ? Brand::recording() : Brand::muted()))
        << iconColour.name().toStdString();
    auto &status = s.get<QLabel>(u"status"_s);
    // The label mirrors the model's status text, whatever it is.
    EXPECT_EQ(status.text(), s.h.m().status());
    EXPECT_EQ(textColour(status), expected.statusTextRed ? Brand::recording() : Brand::muted());
}

// Fields follow Shown's order: card title and symbol, placeholder lines, count, copy and editor
// enabled, button title, symbol and enabled, cancel and options shown, status symbol, icon red,
// text red. ConnectingWithAKeptRecording reaches connecting with a backup held, yet the options
// button stays hidden while busy. Failed makes only the status text red; recording makes only the
// icon red.
INSTANTIATE_TEST_SUITE_P(
    Table, MainViewState,
    testing::Values(
        StateCase{"IdleWithoutKey", {},
                  {u"YOUR WORDS"_s, u"text.alignleft"_s, idleTitle, idleSubtitle, noWords, false, true,
                   u"Start recording"_s, u"mic"_s, true, false, false, u"key"_s, false, false}},
        StateCase{"IdleWithKey", useKey,
                  {u"YOUR WORDS"_s, u"text.alignleft"_s, idleTitle, idleSubtitle, noWords, false, true,
                   u"Start recording"_s, u"mic"_s, true, false, false, u"checkmark.circle"_s, false, false}},
        StateCase{"ConnectingWithAKeptRecording",
                  [](ViewHarness &h) {
                      recordAndFail(h);
                      connectWithPendingPermission(h);
                      // The failed recording is still kept while the new connection waits.
                      ASSERT_TRUE(h.m().hasBackup());
                  },
                  {u"YOUR WORDS"_s, u"text.alignleft"_s, idleTitle, idleSubtitle, noWords, false, false,
                   u"Connecting…"_s, QString(), false, true, false, u"hourglass"_s, false, false}},
        StateCase{"RecordingWithoutText", [](ViewHarness &h) { h.startRecording(); },
                  {u"LIVE TRANSCRIPT"_s, u"mic"_s, liveTitle, liveSubtitle, noWords, false, false,
                   u"Stop recording"_s, u"stop.fill"_s, true, true, false, u"circle.fill"_s, true, false}},
        StateCase{"RecordingWithText", recordWords,
                  {u"LIVE TRANSCRIPT"_s, u"mic"_s, QString(), QString(), u"3 words"_s, false, false,
                   u"Stop recording"_s, u"stop.fill"_s, true, true, false, u"circle.fill"_s, true, false}},
        StateCase{"Finishing",
                  [](ViewHarness &h) {
                      recordWords(h);
                      h.press();
                  },
                  {u"YOUR WORDS"_s, u"text.alignleft"_s, QString(), QString(), u"3 words"_s, false, false,
                   u"Finishing up…"_s, QString(), false, true, false, u"hourglass"_s, false, false}},
        StateCase{"Failed", recordAndFail,
                  {u"YOUR WORDS"_s, u"text.alignleft"_s, idleTitle, idleSubtitle, noWords, false, true,
                   u"Start recording"_s, u"mic"_s, true, false, true, u"exclamationmark.circle.fill"_s, false, true}},
        StateCase{"Delivered", deliver,
                  {u"YOUR WORDS"_s, u"text.alignleft"_s, QString(), QString(), u"3 words"_s, true, true,
                   u"Start recording"_s, u"mic"_s, true, false, true, u"checkmark"_s, false, false}}),
    [](const testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

// The inner block ends its harness and view before the Screen below is built.
TEST(MainView, StatusSymbolFollowsTheIndicatorThenTheCredential)
{
    {
        // Holds the key load open until answer(), so the loading state can be seen.
        GatedLoader gate;
        ViewHarness h;
        h.create(false, gate.loader());
        ASSERT_TRUE(h.m().isLoadingCredentials());
        MainView view(h.m(), h.services());
        auto &row = *view.findChild<StatusRow *>();
        EXPECT_EQ(row.shownSymbol(), u"hourglass"_s) << "the key is loading";
        gate.answer(h.apiKey);
        // The answer arrives through the event loop, so the check waits for loading to end.
        ASSERT_TRUE(processEventsUntil([&h] { return !h.m().isLoadingCredentials(); }));
        EXPECT_EQ(row.shownSymbol(), u"checkmark.circle"_s) << "a usable key";
        h.m().deleteKey();
        // Deleting also takes time: the hourglass shows until settleKeyAction lets it finish.
        EXPECT_EQ(row.shownSymbol(), u"hourglass"_s) << "waiting for the keyring";
        h.settleKeyAction();
        EXPECT_EQ(row.shownSymbol(), u"key"_s) << "no key";
        h.m().setIndicator(DictationIndicator::cancelled);
        EXPECT_EQ(row.shownSymbol(), u"stop.circle"_s) << "any indicator but hidden wins";
    }
    Screen s;
    // The status icon is decoration only, while the status text can be selected and wraps.
    EXPECT_TRUE(Decoration::isDecorative(s.get(u"statusIcon"_s)));
    EXPECT_TRUE(s.get<QLabel>(u"status"_s).textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(s.get<QLabel>(u"status"_s).wordWrap());
}

TEST(MainView, CountsWordsAsRunsOfNonSpaceWithoutASingular)
{
    Screen s;
    // Words are runs of non-space between any whitespace. "1 words" has no singular form. Blanks
    // alone give "0 words", and only an empty transcript shows the noWords line. The last case
    // checks that the count returns after that line.
    const std::pair<QString, QString> cases[] = {
        {u"one two  three"_s, u"3 words"_s},   {u"one\ntwo three"_s, u"3 words"_s},
        {u"one"_s, u"1 words"_s},              {u"  one\t\ttwo\n\n"_s, u"2 words"_s},
        {u"   "_s, u"0 words"_s},              {u"don’t stop-me now"_s, u"3 words"_s},
        {QString(), u"One press. Any text field."_s},
        {u"back to  three words"_s, u"4 words"_s},
    };
    for (const auto &[transcript, text] : cases) {
        s.h.m().setTranscript(transcript);
        EXPECT_EQ(s.get<QLabel>(u"wordCount"_s).text(), text) << transcript.toStdString();
    }
}

TEST(MainView, TheFooterSumsUpLanguageDeliveryAndRoute)
{
    Screen s;
    // Only German and English get names here; French, like an empty code, reads as Auto language.
    const std::pair<QString, QString> languages[] = {
        {u"de"_s, u"German"_s}, {u"en"_s, u"English"_s}, {u"fr"_s, u"Auto language"_s}, {QString(), u"Auto language"_s}};
    for (const auto &[code, title] : languages) {
        s.h.m().setLanguage(code);
        EXPECT_EQ(s.get<QLabel>(u"footerLanguage"_s).text(), title);
    }
    EXPECT_EQ(s.get<QLabel>(u"footerDelivery"_s).text(), u"Copy to clipboard"_s);
    // Auto-paste and the subscription switch each change one footer line.
    s.h.m().setAutoPaste(true);
    EXPECT_EQ(s.get<QLabel>(u"footerDelivery"_s).text(), u"Copy & auto-paste"_s);
    EXPECT_EQ(s.get<QLabel>(u"footerRoute"_s).text(), u"Own key · Audio → xAI Cloud"_s);
    s.h.m().setUseSubscription(true);
    EXPECT_EQ(s.get<QLabel>(u"footerRoute"_s).text(), u"Choose your monthly minutes"_s);
}

TEST(MainView, TheShortcutHintNamesTheShortcutAndOffersTheSettingsWhenItIsUnavailable)
{
    Screen s;
    // Each pass sets the shortcut as available, then unavailable. The button's text depends on
    // whether the shortcut is a modifier tap.
    for (const DictationShortcut &shortcut : DictationShortcut::allCases()) {
        SCOPED_TRACE(shortcut.rawValue().toStdString());
        s.h.m().setShortcutChoice(shortcut);
        s.h.m().setShortcutAvailable(true);
        EXPECT_EQ(s.get<QLabel>(u"shortcutTitle"_s).text(), shortcut.title());
        EXPECT_TRUE(s.isShown(u"tapHint"_s));
        EXPECT_EQ(s.get<QLabel>(u"tapHint"_s).text(), u"Tap to start. Tap to stop."_s);
        EXPECT_FALSE(s.isShown(u"shortcutButton"_s));

        s.h.m().setShortcutAvailable(false);
        EXPECT_FALSE(s.isShown(u"tapHint"_s));
        EXPECT_EQ(s.get<TextButton>(u"shortcutButton"_s).text(),
                  shortcut.isModifierTap() ? u"Enable global shortcut ↗"_s : u"Choose another shortcut ↗"_s);
        // The button only asks the model for the settings; the sheet appearing shows that the view
        // follows the request.
        s.click(u"shortcutButton"_s);
        EXPECT_TRUE(s.h.m().showSettings());
        ASSERT_NE(s.view->settingsSheet(), nullptr);
        // Closing the sheet before the next shortcut keeps the passes independent.
        s.h.m().setShowSettings(false);
        drainPostedEvents();
    }
}

TEST(MainView, TheMainButtonAndCancelCallTheModel)
{
    Screen s(useKey);
    s.click(u"recordButton"_s);
    EXPECT_EQ(s.h.m().phase(), Phase::recording) << "toggle() started a session";
    s.h.speak(0.5);
    // Cancelling after half a second of speech returns to idle while keeping the audio, as the
    // status says.
    s.click(u"cancel"_s);
    EXPECT_EQ(s.h.m().phase(), Phase::idle);
    EXPECT_EQ(s.h.m().status(), u"Stopped. Your audio stays available until the next recording."_s);

    s.click(u"recordButton"_s);
    ASSERT_EQ(s.h.m().phase(), Phase::recording);
    s.click(u"recordButton"_s);
    EXPECT_EQ(s.h.m().phase(), Phase::finishing) << "toggle() stopped the recording";
    // A plain click on the button while it is disabled; the phase must not change.
    QTest::mouseClick(&s.get(u"recordButton"_s), Qt::LeftButton);
    drainPostedEvents();
    EXPECT_EQ(s.h.m().phase(), Phase::finishing) << "disabled while finishing";
}

TEST(MainView, CopyPutsTheTranscriptOnTheClipboard)
{
    Screen s(deliver);
    // Cleared first, so only the copy button can put the text there.
    s.h.fakes.clipboard.text.clear();
    s.click(u"copyText"_s);
    EXPECT_EQ(s.h.fakes.clipboard.text, u"one two three"_s);
}

TEST(MainView, TheInputLevelShowsWhileRecordingAndReadsAsAValue)
{
    Screen s;
    EXPECT_FALSE(s.isShown(u"inputLevel"_s)) << "no level before a recording";

    s.h.startRecording();
    drainPostedEvents();
    auto &meter = s.get<QProgressBar>(u"inputLevel"_s);
    EXPECT_TRUE(s.isShown(u"inputLevel"_s));
    struct Case
    {
        float amplitude;
        int expected; // 5 × the RMS of a sine, in percent, capped at 100
    };
    // A sine of amplitude 0.1 has an RMS of 0.1/√2 ≈ 0.0707, and ×5 gives about 35 %. Amplitude
    // 0.5 gives about 177 %, capped at 100.
    for (const Case &c : {Case{0.0f, 0}, Case{0.1f, 35}, Case{0.5f, 100}}) {
        s.h.speak(0.2, c.amplitude);
        // Advancing the manual clock, then draining, lets the model and meter act on the new
        // speech before the read.
        s.h.fakes.clock.advance(100ms);
        drainPostedEvents();
        EXPECT_NEAR(meter.value(), c.expected, 1) << c.amplitude;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&meter);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->valueInterface(), nullptr) << "screen readers read the level as a value";
        EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), meter.value());
        EXPECT_EQ(accessible->text(QAccessible::Name), u"Input level"_s);
    }

    s.h.press();
    drainPostedEvents();
    EXPECT_FALSE(s.isShown(u"inputLevel"_s)) << "the level goes with the recording";
}

TEST(MainView, TheRecordingMenuOffersExactlyItsThreeItemsAndCallsEach)
{
    Screen s(recordAndFail);
    ASSERT_TRUE(s.isShown(u"recordingOptions"_s));
    EXPECT_EQ(s.get(u"recordingOptions"_s).toolTip(), u"Recording options"_s);
    QStringList items;
    // Separators are written as a dash so the list shows where one sits.
    for (QAction *action : s.view->findChild<QMenu *>()->actions())
        items.append(action->isSeparator() ? u"—"_s : action->text());
    EXPECT_EQ(items, (QStringList{u"Transcribe again"_s, u"Save recording as WAV…"_s, u"—"_s, u"Discard recording"_s}));
    EXPECT_TRUE(s.menuItem(u"Discard recording"_s)->property("destructive").toBool());

    // Only the request the dialog received is checked here, with its proposed file name.
    s.h.fakes.saveDialog.answer.reset();
    s.menuItem(u"Save recording as WAV…"_s)->trigger();
    ASSERT_EQ(s.h.fakes.saveDialog.requests.size(), 1);
    EXPECT_EQ(s.h.fakes.saveDialog.requests.first().proposedName, u"Voxtrel-recording.wav"_s);

    s.menuItem(u"Transcribe again"_s)->trigger();
    EXPECT_EQ(s.h.m().phase(), Phase::finishing);
    EXPECT_EQ(s.h.m().status(), u"Transcribing your recording again…"_s);
    EXPECT_FALSE(s.isShown(u"recordingOptions"_s)) << "hidden while busy";
    // Ends the repeated transcription so that the discard acts on an idle model that still holds
    // its backup.
    s.h.m().cancel();

    s.menuItem(u"Discard recording"_s)->trigger();
    EXPECT_FALSE(s.h.m().hasBackup());
    EXPECT_EQ(s.h.m().status(), u"Recording discarded."_s);
    // With no backup left, the options button goes away.
    EXPECT_FALSE(s.isShown(u"recordingOptions"_s));
}

TEST(MainView, TheRecordingMenuOpensInsideTheWindowAndWritesDiscardInTheRecordingColour)
{
    Screen s(recordAndFail);
    auto &options = s.get(u"recordingOptions"_s);
    auto *menu = s.view->findChild<QMenu *>();
    s.click(u"recordingOptions"_s);
    ASSERT_TRUE(processEventsUntil([&] { return menu->isVisible(); }));
    const QRect button(options.mapToGlobal(QPoint()), options.size());
    // The menu must open below the button and end no further right than the button does, which
    // keeps it within the window.
    EXPECT_LE(menu->geometry().right(), button.right()) << "the menu spills past the button's right edge";
    EXPECT_GE(menu->geometry().top(), button.bottom());
    EXPECT_EQ(menu->activeAction(), menu->actions().value(0)) << "the keyboard starts on the first item";

    // The text of the rows, right of where icons go.
    const QImage picture = menu->grab().toImage();
    // Counts pixels within 40 of the recording colour in one item's row, starting 36 px in.
    auto redPixels = [&](const QString &text) {
        const QRect row = menu->actionGeometry(s.menuItem(text));
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left() + 36; x <= row.right(); ++x)
                count += sameColour(picture.pixelColor(x, y), Brand::recording(), 40) ? 1 : 0;
        return count;
    };
    menu->setActiveAction(nullptr); // no highlighted row
    // More than 10 red pixels shows that Discard's text is drawn in the recording colour; the Save
    // row has none.
    EXPECT_GT(redPixels(u"Discard recording"_s), 10);
    EXPECT_EQ(redPixels(u"Save recording as WAV…"_s), 0);
    menu->hide();
}

TEST(MainView, TheSettingsButtonOpensTheSheetAndClosingItClearsTheRequest)
{
    Screen s;
    auto &settings = s.get<SymbolButton>(u"settingsButton"_s);
    EXPECT_EQ(settings.accessibleName(), u"Settings"_s);
    EXPECT_EQ(settings.toolTip(), u"Settings"_s);
    EXPECT_EQ(settings.size(), QSize(34, 34));
    // (17, 3) lies near the top of the 34×34 circle, away from its centre.
    QTest::mouseClick(&settings, Qt::LeftButton, {}, QPoint(17, 3));
    EXPECT_TRUE(s.h.m().showSettings()) << "the whole circle is clickable";
    QDialog *sheet = s.view->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Window-modal: the sheet blocks only the main window.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    QTest::keyClick(sheet, Qt::Key_Escape);
    drainPostedEvents();
    EXPECT_FALSE(s.h.m().showSettings()) << "Escape closes the sheet and clears the request";
    EXPECT_EQ(s.view->settingsSheet(), nullptr);

    s.h.m().setShowSettings(true);
    ASSERT_NE(s.view->settingsSheet(), nullptr);
    s.click(u"settingsButton"_s);
    const QList<QDialog *> dialogs = s.view->findChildren<QDialog *>();
    EXPECT_EQ(std::count_if(dialogs.begin(), dialogs.end(), [](QDialog *d) { return d->isVisible(); }), 1)
        << "one sheet at a time";
    s.h.m().setShowSettings(false);
    drainPostedEvents();
    EXPECT_EQ(s.view->settingsSheet(), nullptr) << "the model closes it too";
}

TEST(MainView, EditsGoIntoTheTranscriptAndModelChangesLeaveTheCursorAlone)
{
    Screen s(deliver);
    auto &editor = s.get<QTextEdit>(u"transcriptEditor"_s);
    EXPECT_EQ(editor.accessibleName(), u"Transcript"_s);
    EXPECT_EQ(editor.toPlainText(), u"one two three"_s);

    QTextCursor cursor = editor.textCursor();
    // Position 3 is just after "one"; typing the 11 characters " and a half" leaves the cursor at
    // 14.
    cursor.setPosition(3);
    editor.setTextCursor(cursor);
    editor.setFocus();
    QTest::keyClicks(&editor, u" and a half"_s);
    EXPECT_EQ(s.h.m().transcript(), u"one and a half two three"_s);
    EXPECT_EQ(editor.textCursor().position(), 14);

    s.h.m().setTranscript(u"one and a half two three four"_s);
    EXPECT_EQ(editor.toPlainText(), u"one and a half two three four"_s);
    EXPECT_EQ(editor.textCursor().position(), 14) << "a change after the cursor does not move it";
    // 29 is the end of the text, where the next words arrive.
    cursor.setPosition(29);
    editor.setTextCursor(cursor);
    s.h.m().setTranscript(u"one and a half two three four five"_s);
    EXPECT_EQ(editor.textCursor().position(), 29) << "text arriving right at the cursor does not push it";
    cursor.setPosition(14);
    editor.setTextCursor(cursor);
    // Prepending "zero " adds 5 characters, so the cursor moves from 14 to 19; the count of nine
    // words follows the model.
    s.h.m().setTranscript(u"zero one and a half two three four five"_s);
    EXPECT_EQ(editor.textCursor().position(), 19) << "a change before the cursor shifts it with the text";
    EXPECT_EQ(s.get<QLabel>(u"wordCount"_s).text(), u"9 words"_s);
}

TEST(MainView, ALongLiveTranscriptIsLaidOutOnlyFromTheChangeOn)
{
    Screen s([](ViewHarness &h) {
        h.startRecording();
        h.serverSends(created);
    });
    auto &live = s.get<LiveTranscriptView>(u"liveTranscript"_s);
    ASSERT_TRUE(s.isShown(u"liveTranscript"_s));
    EXPECT_EQ(live.accessibleName(), u"Transcript"_s);
    QString spoken;
    // 2000 words cycling through word0 to word49, long enough to wrap into more than 100 lines.
    for (int word = 0; word < 2000; ++word)
        spoken += (word ? u" word"_s : u"word"_s) + QString::number(word % 50);
    s.h.serverSends(partial(spoken.toUtf8().constData()));
    ASSERT_EQ(live.text(), spoken);
    const qsizetype lines = live.lines().size();
    ASSERT_GT(lines, 100);

    // Appending three words should lay out only the last lines again; 2000 + 3 gives 2003 words.
    s.h.serverSends(partial((spoken + u" and one more"_s).toUtf8().constData()));
    EXPECT_LE(live.linesLaidOutLastTime(), 3) << "only the last lines were laid out again";
    EXPECT_EQ(s.get<QLabel>(u"wordCount"_s).text(), u"2003 words"_s);

    // The lines, put together, are the whole text, whatever was laid out when.
    QString joined;
    for (const LiveTranscriptView::Line &line : live.lines())
        joined += live.text().sliced(line.start, line.length);
    EXPECT_EQ(joined, live.text());
    // A fresh view with the same font and width lays out the whole text at once; its breaks must
    // match the incremental ones, line by line.
    LiveTranscriptView fresh;
    fresh.setFont(live.font());
    fresh.resize(live.size());
    fresh.show();
    fresh.setText(live.text());
    drainPostedEvents();
    ASSERT_EQ(fresh.viewport()->width(), live.viewport()->width());
    ASSERT_EQ(fresh.lines().size(), live.lines().size());
    for (qsizetype i = 0; i < fresh.lines().size(); ++i)
        ASSERT_EQ(fresh.lines()[i].start, live.lines()[i].start) << "line " << i << " breaks where a fresh layout does";

    // Once the final text arrives, the editor replaces the live view.
    s.h.press();
    s.h.serverSends(done("the final text"));
    EXPECT_EQ(s.get<QTextEdit>(u"transcriptEditor"_s).toPlainText(), u"the final text"_s);
    EXPECT_TRUE(s.isShown(u"transcriptEditor"_s));
}

TEST(MainView, TextFromOutsideIsShownAsItIsNeverAsMarkup)
{
    // An image naming a local file (or a FIFO, which froze the window) must not be loaded.
    const QString markup = u"<img src=\"/dev/zero\"><b>bold</b> &amp; more"_s;
    // The markup arrives as a server error message, which becomes the status.
    Screen s([&markup](ViewHarness &h) {
        h.startRecording();
        h.serverSends(QJsonDocument(QJsonObject{{u"type"_s, u"error"_s}, {u"message"_s, markup}}).toJson());
    });
    EXPECT_EQ(s.get<QLabel>(u"status"_s).text(), markup);
    // Every label that shows text must use plain text, not just the status.
    for (const QLabel *label : s.view->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
}

TEST(MainView, EveryControlCarriesItsAccessibleName)
{
    Screen s(recordAndFail);
    EXPECT_EQ(s.get(u"settingsButton"_s).accessibleName(), u"Settings"_s);
    EXPECT_EQ(s.get(u"transcriptEditor"_s).accessibleName(), u"Transcript"_s);
    EXPECT_EQ(s.get(u"recordButton"_s).accessibleName(), u"Start recording"_s);
    EXPECT_EQ(s.get(u"recordingOptions"_s).accessibleName(), u"Recording options"_s);
    // The robot marks are hidden from screen readers.
    for (RobotMark *mark : s.view->findChildren<RobotMark *>())
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(mark)->state().invisible);
}

} // namespace

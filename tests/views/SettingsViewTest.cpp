// The settings sheet against a real model on the test doubles: which tab comes first, what each
// tab shows and enables, busy or not, and what each control changes or calls.
#include "StatusTexts.h"
#include "ViewHarness.h"
#include "views/InputAccessExplanation.h"
#include "views/kit/Brand.h"
#include "views/kit/PillButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SymbolLabel.h"
#include "views/kit/TabButton.h"
#include "views/kit/TextButton.h"
#include "views/kit/ToggleSwitch.h"
#include "views/SettingsView.h"
#include "views/TriggerBindingHelp.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

namespace {

// Test fixture for one settings sheet. It creates the harness with create(false), lets an optional
// setup write to the model and fakes, then opens the view. Because setup runs before the view
// exists, the first tab and focus checked right after construction reflect what the setup wrote.
struct Sheet
{
    // Shared by every SettingsView this Sheet opens: each one is built from its model and
    // services, so state written through h is seen by the current view.
    ViewHarness h;
    // Owned here and replaced by open(); assigning a new view destroys the previous sheet along
    // with its children.
    std::unique_ptr<SettingsView> view;

    // The default empty function means no setup, which leaves the model without a key. That case
    // opens on the account tab.
    explicit Sheet(const std::function<void(ViewHarness &)> &setUp = {})
    {
        h.create(false);
        if (setUp)
            setUp(h);
        open();
    }

    // Builds a fresh SettingsView, shows it and drains posted events, so work the view queues
    // while showing has run before any check. Calling it again discards the earlier view.
    void open()
    {
        view = std::make_unique<SettingsView>(h.m(), h.services());
        view->show();
        drainPostedEvents();
    }

    // Finds a named descendant of the current view through child<T>, defaulting to QWidget when
    // only visibility or enabled state matters.
    template<typename T = QWidget>
    T &get(const QString &name)
    {
        return child<T>(*view, name);
    }
    // Visibility is judged by shown() relative to the sheet, not to the screen.
    bool isShown(const QString &name) { return shown(get(name), *view); }

    // Clicks at the widget's centre as a user would, then drains posted events. The two assertions
    // come first because a click on a hidden or disabled widget does nothing, and a later check
    // could then pass without the control ever being used. A failed assertion ends only this
    // helper, not the calling test.
    void click(const QString &name)
    {
        QWidget &widget = get(name);
        ASSERT_TRUE(isShown(name)) << name.toStdString();
        ASSERT_TRUE(widget.isEnabled()) << name.toStdString();
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QRect(QPoint(), widget.size()).center());
        drainPostedEvents();
    }

    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The
    // signal is emitted here by hand so the view reacts as if the user had picked the entry.
    void pick(const QString &name, int index)
    {
        auto &box = get<QComboBox>(name);
        box.setCurrentIndex(index);
        Q_EMIT box.activated(index);
    }
};

// Gives the model a key for this session only, which is enough for it to record. Asserting here
// makes a failed setup show up at its source.
void useKey(ViewHarness &h) { ASSERT_TRUE(h.m().useKeyForSession(h.apiKey)); }

// Expects the first tab to follow whether the model can record. With no key it opens on account;
// with a session key it opens on dictation. In subscription mode with no account it opens on
// account even though a key is set.
TEST(SettingsView, OpensOnAccountWhenTheModelCannotRecordAndOnDictationWhenItCan)
{
    Sheet withoutKey;
    EXPECT_EQ(withoutKey.view->tab(), SettingsView::account);
    EXPECT_TRUE(withoutKey.isShown(u"keyField"_s));

    Sheet withKey(useKey);
    EXPECT_EQ(withKey.view->tab(), SettingsView::dictation);
    EXPECT_TRUE(withKey.isShown(u"shortcutPicker"_s));
    EXPECT_FALSE(withKey.isShown(u"keyField"_s));

    Sheet subscriptionWithoutAccount([](ViewHarness &h) {
        useKey(h);
        h.m().setUseSubscription(true);
    });
    EXPECT_EQ(subscriptionWithoutAccount.view->tab(), SettingsView::account) << "the own key does not count then";
}

// Expects initial focus on the field the user types into: the key field without a key, the
// shortcut picker with one.
TEST(SettingsView, FocusStartsWhereTheUserTypesAndNeverOnTheCloseButton)
{
    Sheet withoutKey;
    EXPECT_EQ(withoutKey.view->focusWidget(), &withoutKey.get(u"keyField"_s)) << "Enter would close the sheet";

    Sheet withKey(useKey);
    EXPECT_EQ(withKey.view->focusWidget(), &withKey.get(u"shortcutPicker"_s));

    // The scroll areas are no stops of their own on the way through the controls.
    for (const QScrollArea *area : withKey.view->findChildren<QScrollArea *>())
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
}

// Reads each tab's selection state through the accessibility interface, which is what screen
// readers see, and checks that the tabs report the PageTab role. Clicking the already selected tab
// leaves it checked, so the tabs act as an exclusive group, not as toggles.
TEST(SettingsView, TheTabsSwitchAndTellScreenReadersWhichIsSelected)
{
    Sheet s(useKey);
    auto &dictation = s.get<TabButton>(u"dictationTab"_s);
    auto &account = s.get<TabButton>(u"accountTab"_s);
    // Queries the accessible state afresh on each call, so it reflects the tab's state at the
    // moment of the check.
    const auto selected = [](TabButton &tab) { return QAccessible::queryAccessibleInterface(&tab)->state().selected; };
    EXPECT_TRUE(selected(dictation));
    EXPECT_FALSE(selected(account));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&account)->role(), QAccessible::PageTab);

    s.click(u"accountTab"_s);
    EXPECT_EQ(s.view->tab(), SettingsView::account);
    EXPECT_TRUE(selected(account));
    EXPECT_FALSE(selected(dictation));
    s.click(u"accountTab"_s);
    EXPECT_TRUE(account.isChecked()) << "clicking the selected tab keeps it selected";
    s.click(u"dictationTab"_s);
    EXPECT_EQ(s.view->tab(), SettingsView::dictation);
}

// Checks the fixed sheet size of 600 by 650, and the close button's 30 by 30 size and accessible
// name. Both the close button and Escape must end the dialog with exactly one finished signal.
TEST(SettingsView, TheCloseButtonAndEscapeCloseTheSheet)
{
    Sheet s(useKey);
    EXPECT_EQ(s.view->size(), QSize(600, 650));
    auto &close = s.get(u"closeSettings"_s);
    EXPECT_EQ(close.accessibleName(), u"Close settings"_s);
    EXPECT_EQ(close.size(), QSize(30, 30));
    QSignalSpy closed(s.view.get(), &QDialog::finished);
    s.click(u"closeSettings"_s);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(s.view->isVisible());

    // Builds a new SettingsView, so a new spy is attached to it. The first spy watched the view
    // that open() has just destroyed.
    s.open();
    QSignalSpy escaped(s.view.get(), &QDialog::finished);
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    EXPECT_EQ(escaped.count(), 1);
}

// Every control of both tabs, with whether it must stay usable during a recording.
struct ControlCase
{
    // Object name of the control, also used as the test-name suffix.
    const char *name;
    // Tab set before the control is checked, so it is on the visible page.
    SettingsView::Tab tab;
    // Expected enabled state once the model is recording.
    bool enabledWhileBusy;
};

// Parameterised fixture; each ControlCase runs as its own test.
class SettingsWhileRecording : public testing::TestWithParam<ControlCase>
{};

// The setup is chosen so every control in the table is shown and enabled before recording. Access
// is granted by the user, the shortcut is unavailable and auto-paste is on, which shows the
// permission buttons. Once startRecording makes the model busy, each control must stay visible,
// and its enabled state must match the table.
TEST_P(SettingsWhileRecording, OnlyTabsLinksCloseAndTheAccessibilityButtonsStayEnabled)
{
    const ControlCase &c = GetParam();
    Sheet s([](ViewHarness &h) {
        useKey(h);
        h.fakes.accessibility.userGranted = true;
        h.m().setShortcutAvailable(false);
        h.m().setAutoPaste(true);
    });
    s.view->setTab(c.tab);
    // Puts text in the key field because blank text disables saveKey and useKeyForSession, as the
    // key-button test shows. Without it those rows would fail the enabled-before check.
    s.get(u"keyField"_s).setProperty("text", u"xai-typed"_s);
    const QString name = QString::fromLatin1(c.name);
    ASSERT_TRUE(s.isShown(name));
    EXPECT_TRUE(s.get(name).isEnabled()) << "enabled before the recording";

    s.h.startRecording();
    EXPECT_TRUE(s.isShown(name));
    // The tabs and the close button are checked on every row, so they are enabled while busy
    // whichever control the row is about.
    EXPECT_EQ(s.get(name).isEnabled(), c.enabledWhileBusy);
    EXPECT_TRUE(s.get(u"dictationTab"_s).isEnabled());
    EXPECT_TRUE(s.get(u"closeSettings"_s).isEnabled());
}

// The name generator turns each control's object name into the test suffix, so every name in the
// table must be unique and a valid test identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWhileRecording,
    testing::Values(ControlCase{"shortcutPicker", SettingsView::dictation, false},
                    ControlCase{"enableAccessibility", SettingsView::dictation, true},
                    ControlCase{"previewStatus", SettingsView::dictation, false},
                    ControlCase{"languagePicker", SettingsView::dictation, false},
                    ControlCase{"autoPaste", SettingsView::dictation, false},
                    ControlCase{"pastePermissions", SettingsView::dictation, true},
                    ControlCase{"vocabulary", SettingsView::dictation, false},
                    ControlCase{"webSiteLink", SettingsView::dictation, true},
                    ControlCase{"accountTab", SettingsView::dictation, true},
                    ControlCase{"providerPicker", SettingsView::account, false},
                    ControlCase{"keyField", SettingsView::account, false},
                    ControlCase{"consoleLink", SettingsView::account, true},
                    ControlCase{"removeKey", SettingsView::account, false},
                    ControlCase{"saveKey", SettingsView::account, false},
                    ControlCase{"useKeyForSession", SettingsView::account, false},
                    ControlCase{"retryKeychain", SettingsView::account, false}),
    [](const testing::TestParamInfo<ControlCase> &info) { return std::string(info.param.name); });

// Expects that while the desktop reports a binding string, the selected entry of the shortcut
// picker shows that string instead of its title. The other six entries keep their titles, and
// clearing the binding restores the title of the selected entry.
TEST(SettingsView, TheChosenShortcutReadsAsTheDesktopBoundIt)
{
    Sheet s([](ViewHarness &h) { useKey(h); });
    auto &shortcuts = s.get<QComboBox>(u"shortcutPicker"_s);
    s.h.m().setShortcutChoice(DictationShortcut::commandShiftSpace);
    s.h.m().setShortcutBinding(u"Ctrl+Alt+D"_s);
    EXPECT_EQ(shortcuts.currentText(), u"Ctrl+Alt+D"_s);
    // Skips the current index because its text was replaced by the binding; the picker holds seven
    // entries, one per DictationShortcut case.
    for (int i = 0; i < 7; ++i) {
        if (i != shortcuts.currentIndex())
            EXPECT_EQ(shortcuts.itemText(i), DictationShortcut::allCases().at(size_t(i)).title());
    }
    s.h.m().setShortcutBinding({});
    EXPECT_EQ(shortcuts.currentText(), DictationShortcut(DictationShortcut::commandShiftSpace).title());
}

// Checks that each dictation picker and the auto-paste switch writes its value to the model when
// the user changes it.
TEST(SettingsView, TheDictationPickersAndSwitchWriteTheModel)
{
    Sheet s([](ViewHarness &h) {
        useKey(h);
        h.fakes.accessibility.userGranted = true;
    });
    auto &shortcuts = s.get<QComboBox>(u"shortcutPicker"_s);
    ASSERT_EQ(shortcuts.count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(shortcuts.itemText(i), DictationShortcut::allCases().at(size_t(i)).title());
    // Index 5 in allCases order is commandShiftSpace, so picking it must store that choice.
    s.pick(u"shortcutPicker"_s, 5);
    EXPECT_EQ(s.h.m().shortcutChoice(), DictationShortcut::commandShiftSpace);

    auto &languages = s.get<QComboBox>(u"languagePicker"_s);
    EXPECT_EQ(languages.accessibleName(), u"Dictation language"_s);
    EXPECT_EQ(languages.currentText(), u"German"_s);
    // Traced in order: index 1 stores "en", index 2 stores an empty string, and index 0 stores
    // "de", which matches the initial display of German.
    const std::pair<int, QString> choices[] = {{1, u"en"_s}, {2, QString()}, {0, u"de"_s}};
    for (const auto &[index, value] : choices) {
        s.pick(u"languagePicker"_s, index);
        EXPECT_EQ(s.h.m().language(), value);
    }
    s.h.m().setLanguage(u"fr"_s);
    EXPECT_EQ(languages.currentIndex(), -1) << "another stored language shows no choice";

    // With access granted by the user, the paste permissions button stays hidden until auto-paste
    // is switched on. The first click turns the switch and the model on and reveals the button;
    // the second click turns the model off.
    EXPECT_FALSE(s.isShown(u"pastePermissions"_s));
    s.click(u"autoPaste"_s);
    EXPECT_TRUE(s.h.m().autoPaste());
    EXPECT_TRUE(s.get<ToggleSwitch>(u"autoPaste"_s).isChecked());
    EXPECT_TRUE(s.isShown(u"pastePermissions"_s));
    s.click(u"autoPaste"_s);
    EXPECT_FALSE(s.h.m().autoPaste());
}

// Runs each case under both permission settings. Every shortcut is set with the combination both
// available and unavailable, and auto-paste both on and off, and the test records which
// explanations and buttons appear.
TEST(SettingsView, TheShortcutCardExplainsTheChoiceAndOffersAccessibilityOnlyForAnUnavailableTap)
{
    // Keyboard control is spoken of only where the desktop makes it the user's permission; on
    // X11 posting keys is simply allowed, so there is nothing to look for.
    for (bool userGranted : {true, false}) {
        SCOPED_TRACE(userGranted ? "granted by the user" : "no such permission");
        Sheet s([userGranted](ViewHarness &h) {
            useKey(h);
            h.fakes.accessibility.userGranted = userGranted;
        });
        for (const DictationShortcut &shortcut : DictationShortcut::allCases()) {
            SCOPED_TRACE(shortcut.rawValue().toStdString());
            s.h.m().setShortcutChoice(shortcut);
            for (bool available : {true, false}) {
                s.h.m().setShortcutAvailable(available);
                // The accessibility button needs all three conditions. For example, a granted
                // permission with an unavailable shortcut that is not a modifier tap still hides
                // it.
                EXPECT_EQ(s.isShown(u"enableAccessibility"_s), userGranted && !available && shortcut.isModifierTap());
            }
            // The help text is read after the loop, so it reflects the last availability set
            // (false). The tap instruction depends only on the kind of shortcut; the
            // keyboard-control sentence also needs a user-granted permission.
            const QString help = s.get<QLabel>(u"shortcutHelp"_s).text();
            EXPECT_EQ(help.startsWith(u"Tap and release the key on its own."_s), shortcut.isModifierTap());
            EXPECT_EQ(help.endsWith(u" Keyboard control is needed outside this app."_s),
                      userGranted && shortcut.isModifierTap());
        }
        // pastePermissions shows exactly when the permission is the user's to grant and auto-paste
        // is on.
        for (bool autoPaste : {true, false}) {
            s.h.m().setAutoPaste(autoPaste);
            EXPECT_EQ(s.isShown(u"pastePermissions"_s), userGranted && autoPaste);
        }
    }
    // The refusal's own line, whatever the permission.
    Sheet s(useKey);
    // The error line stays hidden until the model holds an error string; it then shows that text
    // in the Brand::recording colour.
    EXPECT_FALSE(s.isShown(u"shortcutError"_s));
    const QString unavailable = StatusTexts::shortcutUnavailable;
    s.h.m().setShortcutError(unavailable);
    EXPECT_TRUE(s.isShown(u"shortcutError"_s));
    EXPECT_EQ(s.get<QLabel>(u"shortcutError"_s).text(), unavailable);
    EXPECT_EQ(textColour(s.get(u"shortcutError"_s)), Brand::recording());
}

// Two clicks on previewStatus give three indicator changes: preview, then hidden, then preview
// again. So a second click while the preview is up hides it and shows it again rather than leaving
// it alone.
TEST(SettingsView, PreviewShowsThePreviewEachTimeAndNeverDuringARecording)
{
    Sheet s(useKey);
    QList<DictationIndicator> shown;
    QObject::connect(&s.h.m(), &DictationModel::indicatorChanged, [&] { shown.append(s.h.m().indicator()); });
    s.click(u"previewStatus"_s);
    s.click(u"previewStatus"_s);
    EXPECT_EQ(shown, (QList<DictationIndicator>{DictationIndicator::preview, DictationIndicator::hidden,
                                                 DictationIndicator::preview}));

    // During a recording the preview button must leave the indicator untouched: no change signal,
    // and the indicator stays on recording.
    s.h.startRecording();
    shown.clear();
    // Sends the click directly because Sheet::click asserts that the button is enabled, and the
    // button is disabled while busy.
    QTest::mouseClick(&s.get(u"previewStatus"_s), Qt::LeftButton);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(s.h.m().indicator(), DictationIndicator::recording);
}

// For both trust states, each accessibility button must open the message box named
// inputAccessExplanation. Its title and body come from InputAccessExplanation::text with trusted
// and a second argument of false, which is the non-X11 text.
TEST(SettingsView, TheAccessibilityButtonsExplainWhatThisDesktopNeeds)
{
    for (bool trusted : {true, false}) {
        Sheet s([trusted](ViewHarness &h) {
            h.fakes.accessibility.trusted = trusted;
            h.fakes.accessibility.userGranted = true;
            h.m().setShortcutAvailable(false);
            h.m().setAutoPaste(true);
        });
        s.view->setTab(SettingsView::dictation);
        for (const QString &button : {u"enableAccessibility"_s, u"pastePermissions"_s}) {
            s.click(button);
            auto *box = s.view->findChild<QMessageBox *>(u"inputAccessExplanation"_s);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            const InputAccessExplanation::Text expected = InputAccessExplanation::text(trusted, false);
            EXPECT_EQ(box->text(), expected.title);
            EXPECT_EQ(box->informativeText(), expected.body);
            // Closes the box and explicitly delivers deferred deletes, so a box scheduled for
            // deletion is gone. Otherwise the next button's findChild could find the box from the
            // previous round.
            box->close();
            drainPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// When the desktop lets the app request keyboard control, the permission button asks the fake for
// a grant and shows no explanation box. Each click sends another request.
TEST(SettingsView, WhereTheDesktopAsksForKeyboardControlThePermissionButtonAsksIt)
{
    Sheet s([](ViewHarness &h) {
        h.fakes.accessibility.trusted = false;
        h.fakes.accessibility.userGranted = true;
        h.fakes.accessibility.requestable = true;
        h.m().setAutoPaste(true);
    });
    s.view->setTab(SettingsView::dictation);
    s.click(u"pastePermissions"_s);
    EXPECT_EQ(s.h.fakes.accessibility.grantRequests, 1);
    EXPECT_EQ(s.view->findChild<QMessageBox *>(u"inputAccessExplanation"_s), nullptr);
    s.click(u"pastePermissions"_s);
    EXPECT_EQ(s.h.fakes.accessibility.grantRequests, 2) << "asked again each time the user asks";
}

// With the permission present on X11, the body names XInput2 and XTest and says there is nothing
// to grant. Without it, the body names the global shortcut, auto-paste and the clipboard either
// way, and mentions Wayland only when not on X11.
TEST(InputAccessExplanation, SaysNothingIsNeededOnX11AndWhatCannotWorkElsewhere)
{
    const auto granted = InputAccessExplanation::text(true, true);
    EXPECT_TRUE(granted.body.contains(u"XInput2"_s));
    EXPECT_TRUE(granted.body.contains(u"XTest"_s));
    EXPECT_TRUE(granted.body.contains(u"no keyboard control permission to grant"_s));
    for (bool x11 : {true, false}) {
        const auto missing = InputAccessExplanation::text(false, x11);
        EXPECT_TRUE(missing.body.contains(u"global shortcut"_s));
        EXPECT_TRUE(missing.body.contains(u"auto-paste"_s));
        EXPECT_TRUE(missing.body.contains(u"clipboard"_s));
        EXPECT_EQ(missing.body.contains(u"Wayland"_s), !x11);
        EXPECT_EQ(missing.body.contains(u"X server doesn’t offer"_s), x11);
    }
}

// Every non-empty label on both tabs must use Qt::PlainText. Text that comes from the model, such
// as error messages, is then never read as rich text. Empty labels are skipped.
TEST(SettingsView, NoLabelReadsItsTextAsMarkup)
{
    Sheet s(useKey);
    for (SettingsView::Tab tab : {SettingsView::dictation, SettingsView::account}) {
        s.view->setTab(tab);
        for (const QLabel *label : s.view->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

// Typed text reaches the model with the Return as a newline. A later model change replaces the
// editor's text but keeps the cursor at 13, the length of "Voxtrel\nNgozi" (7 + 1 + 5). The user's
// place in the text is kept.
TEST(SettingsView, TheVocabularyEditorAndTheModelFollowEachOther)
{
    Sheet s(useKey);
    auto &editor = s.get<QPlainTextEdit>(u"vocabulary"_s);
    EXPECT_EQ(editor.accessibleName(), u"Names and specialist terms"_s);
    EXPECT_EQ(editor.font().pixelSize(), 13);
    editor.setFocus();
    QTest::keyClicks(&editor, u"Voxtrel"_s);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, u"Ngozi"_s);
    EXPECT_EQ(s.h.m().vocabulary(), u"Voxtrel\nNgozi"_s);
    s.h.m().setVocabulary(u"Voxtrel\nNgozi\nKubernetes"_s);
    EXPECT_EQ(editor.toPlainText(), u"Voxtrel\nNgozi\nKubernetes"_s);
    EXPECT_EQ(editor.textCursor().position(), 13) << "the cursor stays after what the user typed";
}

// The provider control starts on segment 0, the own key, which shows the key card. Clicking the
// centre of segment 1 switches the model to subscription and replaces the key card with the
// subscription card, its note and the notice below.
TEST(SettingsView, TheProviderChoiceShowsTheSubscriptionOrTheKeyCard)
{
    Sheet s;
    auto &provider = s.get<SegmentedControl>(u"providerPicker"_s);
    EXPECT_EQ(provider.segments(), (QStringList{u"Bring your own key"_s, u"Subscription"_s}));
    EXPECT_EQ(provider.accessibleName(), u"Transcription provider"_s);
    EXPECT_EQ(provider.currentIndex(), 0);
    EXPECT_TRUE(s.isShown(u"keyCard"_s));
    EXPECT_FALSE(s.isShown(u"subscriptionCard"_s));

    QTest::mouseClick(&provider, Qt::LeftButton, {}, provider.segmentRect(1).center());
    EXPECT_TRUE(s.h.m().useSubscription());
    EXPECT_EQ(provider.currentIndex(), 1);
    EXPECT_FALSE(s.isShown(u"keyCard"_s));
    EXPECT_TRUE(s.isShown(u"subscriptionCard"_s));
    EXPECT_TRUE(s.isShown(u"subscriptionNote"_s));
    EXPECT_TRUE(s.isShown(u"comingSoon"_s)) << "the build has no relay service address";
}

// The key field hides its input. Cases traced: an empty string, spaces only, and spaces with a
// newline and a tab all disable both buttons; " xai-1 " enables them despite the surrounding
// spaces. Pressing Return must neither store a key nor clear the field.
TEST(SettingsView, KeyButtonsNeedAKeyThatIsNotBlank)
{
    Sheet s;
    auto &field = s.get<QLineEdit>(u"keyField"_s);
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.placeholderText(), u"Paste your xAI API key"_s);
    const std::pair<QString, bool> cases[] = {
        {QString(), false}, {u"   "_s, false}, {u" \n\t "_s, false}, {u" xai-1 "_s, true}};
    for (const auto &[typed, enabled] : cases) {
        field.setText(typed);
        EXPECT_EQ(s.get(u"saveKey"_s).isEnabled(), enabled) << typed.toStdString();
        EXPECT_EQ(s.get(u"useKeyForSession"_s).isEnabled(), enabled) << typed.toStdString();
    }
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_FALSE(s.h.m().hasKey()) << "Return takes no key";
    EXPECT_EQ(field.text(), u" xai-1 "_s);
}

// A failed write keeps the typed key and shows the model's key error in the recording colour. A
// successful save clears the field, shows the keyring state with its shield symbol and changes the
// placeholder. A session key then switches the state to the clock symbol, and removing the key
// hides both the state and the remove button.
TEST(SettingsView, SavingOrUsingAKeyEmptiesTheFieldOnlyOnSuccess)
{
    Sheet s;
    auto &field = s.get<QLineEdit>(u"keyField"_s);
    // A nonzero write status makes the fake secret store refuse the write; 0 below lets it
    // succeed.
    s.h.fakes.secrets.setWriteStatus(-25308);
    field.setText(u"xai-saved-key"_s);
    s.click(u"saveKey"_s);
    EXPECT_FALSE(s.h.m().hasKey());
    EXPECT_EQ(field.text(), u"xai-saved-key"_s) << "kept for the user to try again";
    ASSERT_TRUE(s.isShown(u"keyError"_s));
    // value_or(QString()) gives an empty string if the model has no error. The assertion above has
    // already required the label to be shown.
    EXPECT_EQ(s.get<QLabel>(u"keyError"_s).text(), s.h.m().keyError().value_or(QString()));
    EXPECT_EQ(textColour(s.get(u"keyError"_s)), Brand::recording());

    s.h.fakes.secrets.setWriteStatus(0);
    s.click(u"saveKey"_s);
    EXPECT_TRUE(s.h.m().hasKey());
    EXPECT_TRUE(s.h.m().keyIsPersistent());
    EXPECT_TRUE(field.text().isEmpty());
    auto &state = s.get<SymbolLabel>(u"keyState"_s);
    EXPECT_TRUE(s.isShown(u"keyState"_s));
    EXPECT_EQ(state.text(), u"Saved in your keyring"_s);
    EXPECT_EQ(state.symbol(), u"checkmark.shield"_s);
    EXPECT_EQ(field.placeholderText(), u"Replace your xAI API key"_s);

    field.setText(u"xai-session-key"_s);
    s.click(u"useKeyForSession"_s);
    EXPECT_FALSE(s.h.m().keyIsPersistent());
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(state.text(), u"Available for this session"_s);
    EXPECT_EQ(state.symbol(), u"clock"_s);

    s.click(u"removeKey"_s);
    EXPECT_FALSE(s.h.m().hasKey());
    EXPECT_FALSE(s.isShown(u"keyState"_s));
    EXPECT_FALSE(s.isShown(u"removeKey"_s));
}

// Clicks without draining posted events, unlike Sheet::click, so the store's answer has not
// arrived yet. While the model waits, the field, both key buttons and retry are disabled and the
// typed key is kept. After the drain, the key is persistent and the field is empty.
TEST(SettingsView, TheKeyControlsWaitWhileTheKeyringAnswers)
{
    Sheet s;
    auto &field = s.get<QLineEdit>(u"keyField"_s);
    field.setText(u"xai-saved-key"_s);
    QWidget &save = s.get(u"saveKey"_s);
    QTest::mouseClick(&save, Qt::LeftButton, {}, QRect(QPoint(), save.size()).center());
    ASSERT_TRUE(s.h.m().isWaitingForKeyring()) << "the store answers through the event loop";
    for (const QString &name : {u"keyField"_s, u"saveKey"_s, u"useKeyForSession"_s, u"retryKeychain"_s})
        EXPECT_FALSE(s.get(name).isEnabled()) << name.toStdString();
    EXPECT_EQ(field.text(), u"xai-saved-key"_s);

    drainPostedEvents();
    EXPECT_TRUE(s.h.m().keyIsPersistent());
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(s.get(u"retryKeychain"_s).isEnabled());
}

// Seeds the fake store with a key under the build's app id plus ".xai" as service, then asks the
// sheet to read again. It waits with processEventsUntil because the read answers through the event
// loop.
TEST(SettingsView, RetryReadsTheSecretStoreAgain)
{
    Sheet s;
    s.h.fakes.secrets.setItem(ServiceConfiguration::fromBuild().appId + u".xai"_s, u"personal-api-key"_s, "xai-stored");
    s.click(u"retryKeychain"_s);
    ASSERT_TRUE(processEventsUntil([&s] { return s.h.m().hasKey(); }));
    EXPECT_TRUE(s.h.m().keyIsPersistent());
}

// The two links open through the fake browser, recorded in click order: first the web site, then
// the console page.
TEST(SettingsView, LinksOpenTheWebSiteAndTheConsoleInTheBrowser)
{
    Sheet s;
    EXPECT_EQ(s.get<TextButton>(u"webSiteLink"_s).text(), u"voxtrel.app ↗"_s);
    s.click(u"webSiteLink"_s);
    s.click(u"consoleLink"_s);
    EXPECT_EQ(s.h.fakes.browser.opened,
              (QList<QUrl>{QUrl(u"https://voxtrel.app"_s), QUrl(u"https://console.x.ai/team/default/api-keys"_s)}));
}

} // namespace

// The sheet shows the desktop's binding help verbatim, and the copy button writes the toggle
// command. The clipboard is set to other text first, so the check proves the click wrote it.
// Without help text the label is never created, not merely hidden.
TEST(SettingsViewTriggerBinding, TheSheetShowsHowToBindTheToggleCommandAndCopiesIt)
{
    Sheet sheet([](ViewHarness &h) { h.triggerBinding = triggerBindingHelp("sway"); });
    sheet.view->setTab(SettingsView::dictation);
    drainPostedEvents();
    EXPECT_TRUE(sheet.isShown(u"triggerBindingHelp"_s));
    EXPECT_EQ(sheet.get<QLabel>(u"triggerBindingHelp"_s).text(), triggerBindingHelp("sway"));
    QGuiApplication::clipboard()->setText(u"something else"_s);
    sheet.click(u"copyToggleCommand"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"voxtrel --toggle"_s);

    Sheet withoutHelp;
    EXPECT_EQ(withoutHelp.view->findChild<QLabel *>(u"triggerBindingHelp"_s), nullptr);
}

namespace {
// GNOME's list as the sheet sees it: answers what it is told to and records each request.
class RecordingCommandShortcuts final : public platform::CommandShortcuts
{
public:
    // Records each request as name, command and keys, in that order, and returns whatever answer
    // is set.
    Outcome add(const QString &name, const QString &command, const QString &keys) override
    {
        requests.append({name, command, keys});
        return answer;
    }

    // Defaults to added, so a test that sets nothing sees success.
    Outcome answer{Outcome::added};
    // One entry per add call; the test checks their count and content.
    QList<QStringList> requests;
};
}

// The add button is offered only with a GNOME binding help and an unavailable key combination. A
// single modifier key or an available combination hides it. A click sends one request with the
// keys in the desktop's angle-bracket notation and shows the outcome text, which a new choice
// hides again.
TEST(SettingsViewTriggerBinding, OnGnomeTheUnavailableCombinationCanBeAddedToTheDesktopsShortcuts)
{
    RecordingCommandShortcuts desktop;
    Sheet sheet([&desktop](ViewHarness &h) {
        h.triggerBinding = triggerBindingHelp("GNOME");
        h.commandShortcuts = &desktop;
    });
    sheet.view->setTab(SettingsView::dictation);
    ModelHarness &h = sheet.h;

    struct Case
    {
        // Shortcut chosen in the model for the case.
        DictationShortcut shortcut;
        // Availability reported for that shortcut.
        bool available;
        // Whether the add button must be shown.
        bool offered;
    };
    const Case cases[] = {
        {DictationShortcut::controlOptionSpace, false, true},
        {DictationShortcut::commandShiftSpace, false, true},
        // The desktop cannot bind a key on its own, and an available combination needs nothing.
        {DictationShortcut::rightCommand, false, false},
        {DictationShortcut::controlOptionSpace, true, false},
    };
    // Drains posted events after each change, so the expectation sees the sheet after it has
    // reacted.
    for (const Case &c : cases) {
        h.m().setShortcutChoice(c.shortcut);
        h.m().setShortcutAvailable(c.available);
        drainPostedEvents();
        EXPECT_EQ(sheet.isShown(u"addToggleShortcut"_s), c.offered) << c.shortcut.title().toStdString();
    }

    h.m().setShortcutChoice(DictationShortcut::controlOptionSpace);
    h.m().setShortcutAvailable(false);
    drainPostedEvents();
    sheet.click(u"addToggleShortcut"_s);
    ASSERT_EQ(desktop.requests.size(), 1);
    // Traced: controlOptionSpace becomes the keys "<Control><Alt>space", and the outcome text
    // names the same keys as Ctrl+Alt+Space.
    EXPECT_EQ(desktop.requests.front(),
              (QStringList{u"Voxtrel: Start / stop recording"_s, u"voxtrel --toggle"_s, u"<Control><Alt>space"_s}));
    EXPECT_TRUE(sheet.isShown(u"toggleShortcutOutcome"_s));
    EXPECT_EQ(sheet.get<QLabel>(u"toggleShortcutOutcome"_s).text(),
              u"Added. Press Ctrl+Alt+Space in any app to start and stop recording."_s);

    // Another choice makes the old outcome stale.
    h.m().setShortcutChoice(DictationShortcut::commandShiftSpace);
    drainPostedEvents();
    EXPECT_FALSE(sheet.isShown(u"toggleShortcutOutcome"_s));

    // On a KDE binding help the add button is never created.
    Sheet elsewhere([](ViewHarness &v) { v.triggerBinding = triggerBindingHelp("KDE"); });
    EXPECT_EQ(elsewhere.view->findChild<QWidget *>(u"addToggleShortcut"_s), nullptr);
}

// Maps each add outcome to its message for commandShiftSpace. The taken-keys text names the chosen
// shortcut as "Super+Shift+Space", not the returned "<Shift><Super>space". The already-there text
// renders the returned "<Shift><Super>d" as "Shift+Super+D".
TEST(TriggerBindingHelpText, EachOutcomeOfAddingTheShortcutSaysWhatHappened)
{
    using Outcome = platform::CommandShortcuts::Outcome;
    struct Case
    {
        // Outcome as returned by add, with the existing shortcut's name and keys where they apply.
        Outcome outcome;
        // Full text the user must see.
        QString expected;
    };
    const Case cases[] = {
        {{Outcome::added}, u"Added. Press Super+Shift+Space in any app to start and stop recording."_s},
        {{Outcome::alreadyThere, u"Dictate"_s, u"<Shift><Super>d"_s},
         u"Your keyboard shortcut “Dictate” already runs “voxtrel --toggle” on Shift+Super+D."_s},
        {{Outcome::keysTaken, u"Switch input source backward"_s, u"<Shift><Super>space"_s},
         u"Super+Shift+Space is already used by “Switch input source backward”. Choose another shortcut, or free it "
         "in Settings → Keyboard."_s},
        {{Outcome::failed},
         u"Couldn’t add the shortcut. Add it in Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commandShortcutOutcomeText(c.outcome, DictationShortcut::commandShiftSpace), c.expected);
}

// Each desktop name must yield help pointing to that desktop's place for the binding. The value
// "ubuntu:GNOME" still counts as GNOME. Unknown desktops, such as "XFCE", and an empty name fall
// back to a general sentence. The sway help holds both the combination and the release-key lines,
// and the KDE help never mentions bindsym.
TEST(TriggerBindingHelpText, NamesEachDesktopsOwnPlaceForTheBinding)
{
    struct Case
    {
        // Desktop name passed to triggerBindingHelp.
        QByteArray currentDesktop;
        // Fragment the produced help must contain.
        QString mustContain;
    };
    const Case cases[] = {
        {"GNOME", u"Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts"_s},
        {"ubuntu:GNOME", u"Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts"_s},
        {"KDE", u"System Settings → Shortcuts → Voxtrel"_s},
        {"sway", u"bindsym $mod+Shift+space exec voxtrel --toggle"_s},
        {"sway", u"bindsym --release Super_R exec voxtrel --toggle"_s},
        {"Hyprland", u"exec, voxtrel --toggle"_s},
        {"XFCE", u"“voxtrel --toggle” in your desktop’s keyboard settings"_s},
        {"", u"“voxtrel --toggle” in your desktop’s keyboard settings"_s},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(triggerBindingHelp(c.currentDesktop).contains(c.mustContain))
            << c.currentDesktop.constData() << ": " << triggerBindingHelp(c.currentDesktop).toStdString();
    EXPECT_FALSE(triggerBindingHelp("KDE").contains(u"bindsym"_s));
}

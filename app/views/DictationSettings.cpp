/*
 * Builds the dictation tab from three cards (shortcut, delivery and vocabulary) plus a note about
 * audio kept in memory, and ties each control to one model setter. The make functions create the
 * member widgets that showState writes to, so the constructor calls them before its single
 * showState call. Eight model signals rerun showState, which rewrites every control from the
 * model, so a user's edit shows only after it comes back through the model. The keyboard-control
 * buttons go to a platform trust service, which either asks the user or leads to an explanation
 * dialog.
 */
#include "views/DictationSettings.h"

#include "session/DictationModel.h"
#include "views/InputAccessExplanation.h"
#include "views/kit/Brand.h"
#include "views/kit/DocumentText.h"
#include "views/kit/FormRow.h"
#include "views/kit/PillButton.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SymbolLabel.h"
#include "views/kit/TextButton.h"
#include "views/kit/TextStyle.h"
#include "views/kit/ToggleSwitch.h"
#include "views/TriggerBindingPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Shared styles: muted help text, and captions in the recording colour for errors.
const TextStyle help{.pixelSize = 11, .colour = Brand::muted()};
const TextStyle caption{.pixelSize = 11, .colour = Brand::recording()};

struct LanguageChoice
{
    QString title;
    QString value;
};
// This order is the combo-box order, so an item's index finds its entry, and an entry's position
// gives its index.
const std::array<LanguageChoice, 3> languages{{{u"German"_s, u"de"_s}, {u"English"_s, u"en"_s},
                                               {u"Detect automatically"_s, QString()}}};

// Returns a new label without a parent; the layout it is added to takes ownership.
QLabel *wrappingLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    style.applyTo(*label);
    label->setWordWrap(true);
    return label;
}

// A white, rounded field with a hairline border around the editor inside it.
class EditorFrame final : public QWidget
{
public:
    explicit EditorFrame(QWidget *editor)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(editor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::line(), 1));
        painter.setBrush(Qt::white);
        // Insetting by half a pixel puts the 1-pixel pen on pixel centres, so the antialiased
        // border stays crisp and inside the widget. The corners have a radius of 10.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};
}

DictationSettings::DictationSettings(DictationModel &model, const ViewServices &services, QWidget *parent)
    : QWidget(parent), m_model(model), m_services(services)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);
    stack->addWidget(makeShortcutCard());
    stack->addWidget(makeDeliveryCard());
    stack->addWidget(makeVocabularyCard());
    auto *note = new SymbolLabel(u"lock"_s,
                                 u"No automatic history. Your latest audio stays in memory until the next recording or "
                                 "until you quit. Save it from the recording menu if you need it."_s,
                                 help);
    note->setWordWrap(true);
    stack->addWidget(note);
    stack->addStretch(1);

    // Any of these can change a control that showState writes, so each one refreshes the whole
    // tab.
    for (auto signal : {&DictationModel::busyChanged, &DictationModel::shortcutChoiceChanged,
                        &DictationModel::shortcutAvailableChanged, &DictationModel::shortcutErrorChanged,
                        &DictationModel::shortcutBindingChanged, &DictationModel::languageChanged, &DictationModel::autoPasteChanged,
                        &DictationModel::vocabularyChanged})
        connect(&m_model, signal, this, &DictationSettings::showState);
    showState();
}

QWidget *DictationSettings::makeShortcutCard()
{
    auto *card = new SettingsCard(u"One shortcut. Anywhere."_s,
                                  u"Start and stop recording without leaving your text field."_s);
    m_shortcut = new QComboBox;
    // Keyboard focus given to the tab lands on the shortcut picker.
    setFocusProxy(m_shortcut); // the first control
    m_shortcut->setObjectName(u"shortcutPicker"_s);
    // Items are added in allCases order, which lets the index from activated be looked up in
    // allCases again.
    for (const DictationShortcut &shortcut : DictationShortcut::allCases())
        m_shortcut->addItem(shortcut.title());
    connect(m_shortcut, &QComboBox::activated, this,
            [this](int index) { m_model.setShortcutChoice(DictationShortcut::allCases().at(size_t(index))); });
    m_shortcutHelp = wrappingLabel(QString(), help);
    m_shortcutHelp->setObjectName(u"shortcutHelp"_s);
    m_shortcutError = wrappingLabel(QString(), caption);
    m_shortcutError->setObjectName(u"shortcutError"_s);

    m_enableAccessibility = new PillButton(u"Allow keyboard control…"_s, PillButton::Look::plain);
    m_enableAccessibility->setObjectName(u"enableAccessibility"_s);
    connect(m_enableAccessibility, &PillButton::clicked, this, [this] { askForKeyboardControl(m_services.inputAccess); });
    m_preview = new TextButton(u"Preview tray status"_s, {.pixelSize = 11, .colour = Brand::ink()});
    m_preview->setObjectName(u"previewStatus"_s);
    connect(m_preview, &TextButton::clicked, this, &DictationSettings::preview);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_enableAccessibility);
    buttons->addWidget(m_preview);
    buttons->addStretch(1);

    card->content().addWidget(new FormRow(u"Shortcut"_s, m_shortcut));
    card->content().addWidget(m_shortcutHelp);
    card->content().addWidget(m_shortcutError);
    // The binding panel is added only when the services carry a trigger binding; otherwise the
    // card goes straight to its buttons.
    if (!m_services.triggerBinding.isEmpty())
        card->content().addWidget(new TriggerBindingPanel(m_model, m_services));
    card->content().addLayout(buttons);
    card->content().addWidget(
        new SymbolLabel(u"menubar.rectangle"_s, u"Recording → processing → done. All in your tray."_s, help));
    return card;
}

QWidget *DictationSettings::makeDeliveryCard()
{
    auto *card = new SettingsCard(u"From voice to text field."_s,
                                  u"The finished text always goes to your clipboard and stays in the app."_s);
    m_language = new QComboBox;
    m_language->setObjectName(u"languagePicker"_s);
    for (const LanguageChoice &choice : languages)
        m_language->addItem(choice.title, choice.value);
    // Same index mapping as the shortcut: index 0 sends "de", index 1 sends "en", and index 2
    // sends the automatic entry's value.
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_model.setLanguage(languages.at(size_t(index)).value); });

    m_autoPaste = new ToggleSwitch(u"Also paste into the active text field"_s);
    m_autoPaste->setObjectName(u"autoPaste"_s);
    // showState also runs here directly, not only through autoPasteChanged, so the switch and the
    // permission link are redrawn even if the model emits nothing.
    connect(m_autoPaste, &ToggleSwitch::clicked, this, [this](bool on) {
        m_model.setAutoPaste(on);
        showState();
    });
    // The visible text sits in its own label on the left, and the stretch pushes the switch to the
    // right end of the same row.
    auto *pasteLabel = new QLabel(u"Also paste into the active text field"_s);
    TextStyle{.pixelSize = 13, .colour = Brand::ink()}.applyTo(*pasteLabel);
    auto *pasteRow = new QHBoxLayout;
    pasteRow->addWidget(pasteLabel);
    pasteRow->addStretch(1);
    pasteRow->addWidget(m_autoPaste);

    m_pastePermissions = new TextButton(u"Keyboard control permission…"_s, {.pixelSize = 11, .colour = Brand::ink()});
    m_pastePermissions->setObjectName(u"pastePermissions"_s);
    // This uses the pasting trust service, while the shortcut's button uses inputAccess.
    connect(m_pastePermissions, &TextButton::clicked, this, [this] { askForKeyboardControl(m_services.pasting()); });

    card->content().addWidget(new FormRow(u"Dictation language"_s, m_language));
    card->content().addLayout(pasteRow);
    card->content().addWidget(wrappingLabel(u"Place your cursor, press your shortcut, speak, then press again. Keep the "
                                            "same text field selected until the text arrives."_s,
                                            help));
    card->content().addWidget(m_pastePermissions);
    return card;
}

QWidget *DictationSettings::makeVocabularyCard()
{
    auto *card = new SettingsCard(u"Names worth getting right."_s,
                                  u"Add names or specialist terms, one per line. Up to 100 terms, 50 characters each."_s);
    m_vocabulary = new QPlainTextEdit;
    m_vocabulary->setObjectName(u"vocabulary"_s);
    m_vocabulary->setAccessibleName(u"Names and specialist terms"_s);
    m_vocabulary->setFont(TextStyle{.pixelSize = 13}.font());
    m_vocabulary->setFrameShape(QFrame::NoFrame);
    m_vocabulary->document()->setDocumentMargin(0);
    m_vocabulary->setTabChangesFocus(true);
    // The document is read as plain text and written to the model only when it differs. When
    // showState's replaceDifference makes the document equal to the model's value, this handler
    // therefore does not call the setter again.
    connect(m_vocabulary, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = DocumentText::plainText(*m_vocabulary->document());
        if (text != m_model.vocabulary())
            m_model.setVocabulary(text);
    });
    auto *frame = new EditorFrame(m_vocabulary);
    // The frame has a fixed height of 95 pixels, so longer lists scroll inside the editor.
    frame->setFixedHeight(95);
    card->content().addWidget(frame);
    return card;
}

void DictationSettings::showState()
{
    const bool busy = m_model.busy();
    const DictationShortcut shortcut = m_model.shortcutChoice();
    const auto &shortcuts = DictationShortcut::allCases();
    // The distance from the start of allCases is the combo index, since the items were added in
    // that order.
    const int chosenShortcut = int(std::find(shortcuts.begin(), shortcuts.end(), shortcut) - shortcuts.begin());
    // The chosen entry reads as the desktop bound it, the others as they are offered.
    for (int index = 0; index < m_shortcut->count(); ++index)
        m_shortcut->setItemText(index,
                                index == chosenShortcut ? m_model.shortcutTitle() : shortcuts.at(size_t(index)).title());
    m_shortcut->setCurrentIndex(chosenShortcut);
    m_shortcut->setEnabled(!busy);
    // This is read once and used both for the extra help sentence and for showing the
    // accessibility button.
    const bool userGrantsKeyboardControl = m_services.inputAccess.isUserGranted();
    QString helpText = shortcut.isModifierTap()
                       ? u"Tap and release the key on its own. Copy, paste and other key combinations won’t "
                         "start a recording."_s
                       : u"Press the combination and release Space. It applies immediately in every app; "
                         "choose another if it conflicts with an existing shortcut."_s;
    // For a modifier tap, the extra sentence is appended only when this platform lets the user
    // grant keyboard control.
    if (shortcut.isModifierTap() && userGrantsKeyboardControl)
        helpText += u" Keyboard control is needed outside this app."_s;
    m_shortcutHelp->setText(helpText);
    const std::optional<QString> error = m_model.shortcutError();
    m_shortcutError->setText(error.value_or(QString()));
    m_shortcutError->setVisible(error.has_value());
    // The button shows only when all three hold: the user can grant access, the shortcut is not
    // available, and it is a modifier tap.
    m_enableAccessibility->setVisible(userGrantsKeyboardControl && !m_model.shortcutAvailable()
                                      && shortcut.isModifierTap());
    m_preview->setEnabled(!busy);

    const QString language = m_model.language();
    auto chosen = std::find_if(languages.begin(), languages.end(),
                               [&language](const LanguageChoice &choice) { return choice.value == language; });
    // A model value that matches none of the three entries gives -1, which leaves the combo box
    // with no selection. For example, "en" gives index 1.
    m_language->setCurrentIndex(chosen == languages.end() ? -1 : int(chosen - languages.begin()));
    m_language->setEnabled(!busy);
    m_autoPaste->setChecked(m_model.autoPaste());
    m_autoPaste->setEnabled(!busy);
    // The permission link follows the model's auto-paste value, not the switch, and also needs a
    // pasting service the user can grant.
    m_pastePermissions->setVisible(m_services.pasting().isUserGranted() && m_model.autoPaste());

    // The editor's cursor is set back only when replaceDifference reports a change, with any
    // adjustment that call made to it; otherwise the editor is left as it is.
    QTextCursor userCursor = m_vocabulary->textCursor();
    if (DocumentText::replaceDifference(*m_vocabulary->document(), m_model.vocabulary(), userCursor))
        m_vocabulary->setTextCursor(userCursor);
    m_vocabulary->setEnabled(!busy);
}

// The trust service is taken as a parameter, so one function serves both the shortcut's input
// access and the pasting service. Where no grant can be requested, its isTrusted value chooses
// which explanation the dialog shows.
void DictationSettings::askForKeyboardControl(platform::AccessibilityTrust &access)
{
    // Where the desktop asks the user (Wayland's remote-control consent), the desktop asks now;
    // elsewhere there is nothing to grant, only what the session allows.
    if (access.canRequestUserGrant())
        access.requestUserGrant();
    else
        InputAccessExplanation::show(window(), access.isTrusted());
}

void DictationSettings::preview()
{
    // Does nothing while the model is busy, matching the disabled preview link.
    if (m_model.busy())
        return;
    // Through hidden, so the tray shows the preview again even when it already showed it.
    m_model.setIndicator(DictationIndicator::hidden);
    m_model.setIndicator(DictationIndicator::preview);
}

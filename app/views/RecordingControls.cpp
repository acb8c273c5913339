/*
 * Builds a row of dictation controls bound to a DictationModel: the record button, a Cancel pill,
 * a column with the shortcut hint, and an options button that opens a menu of actions on the kept
 * recording. Button clicks and menu choices go straight to model slots, so the widget holds no
 * dictation state of its own. Six model change signals all lead to showState. That method reads
 * the phase, busy flag, shortcut details and backup flag again and sets every part of the row, so
 * the display matches the model whichever signal fired.
 */
#include "views/RecordingControls.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/LightAppearance.h"
#include "views/kit/PillButton.h"
#include "views/kit/RecordButton.h"
#include "views/kit/SymbolButton.h"
#include "views/kit/SymbolIcons.h"
#include "views/kit/TextButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

// The children are created without a parent and are reparented when the layouts below take them.
// The menu is not placed in any layout, so it gets this widget as its parent to give it an owner.
RecordingControls::RecordingControls(DictationModel &model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_record(new RecordButton),
      m_cancel(new PillButton(u"Cancel"_s, PillButton::Look::plain)),
      m_hint(new QWidget),
      m_shortcutTitle(new QLabel),
      m_tapHint(new QLabel(u"Tap to start. Tap to stop."_s)),
      m_shortcutButton(new TextButton(QString(), {.pixelSize = 11, .colour = Brand::muted()})),
      m_options(new SymbolButton(u"ellipsis"_s, 18, 34)),
      m_menu(new QMenu(this))
{
    // Object names let findChild find each control by a fixed name.
    m_record->setObjectName(u"recordButton"_s);
    m_cancel->setObjectName(u"cancel"_s);
    m_shortcutTitle->setObjectName(u"shortcutTitle"_s);
    m_tapHint->setObjectName(u"tapHint"_s);
    m_shortcutButton->setObjectName(u"shortcutButton"_s);
    m_options->setObjectName(u"recordingOptions"_s);
    TextStyle{.pixelSize = 12, .weight = QFont::Medium, .colour = Brand::ink()}.applyTo(*m_shortcutTitle);
    TextStyle{.pixelSize = 11, .colour = Brand::muted()}.applyTo(*m_tapHint);

    // The hint column stacks the shortcut title over either the tap hint or the shortcut button;
    // showState shows only one of those two.
    auto *hint = new QVBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(5);
    hint->addWidget(m_shortcutTitle);
    hint->addWidget(m_tapHint);
    hint->addWidget(m_shortcutButton);

    m_options->setToolTip(u"Recording options"_s);
    m_options->setAccessibleName(u"Recording options"_s);
    m_menu->addAction(u"Transcribe again"_s, &m_model, &DictationModel::retry);
    m_menu->addAction(u"Save recording as WAV…"_s, &m_model, &DictationModel::exportAudio);
    m_menu->addSeparator();
    // The discard action is kept so it can be marked destructive and given the red xmark icon,
    // which sets it apart from the two harmless actions above the separator.
    QAction *discard = m_menu->addAction(u"Discard recording"_s, &m_model, &DictationModel::clear);
    LightAppearance::markDestructive(*discard);
    discard->setIcon(SymbolIcons::icon(u"xmark"_s, Brand::recording()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addWidget(m_record);
    row->addWidget(m_cancel);
    row->addWidget(m_hint, 0, Qt::AlignVCenter);
    // The stretch pushes the options button to the right end of the row, however wide the hint is.
    row->addStretch(1);
    row->addWidget(m_options);

    connect(m_record, &RecordButton::clicked, &m_model, &DictationModel::toggle);
    connect(m_cancel, &PillButton::clicked, &m_model, &DictationModel::cancel);
    connect(m_shortcutButton, &TextButton::clicked, this, [this] { m_model.setShowSettings(true); });
    // Worked example: with a button 34 wide and 34 high and a menu 200 wide, the offset is (-166,
    // 34). The menu's left edge then sits 166 pixels left of the button, and its top meets the
    // button's bottom.
    connect(m_options, &SymbolButton::clicked, this,
            [this] {
                // Opened under the button with their right edges in line, so it stays inside the
                // window; the first item chosen, for the keyboard.
                const QPoint below(m_options->width() - m_menu->sizeHint().width(), m_options->height());
                // value(0) gives nullptr when the menu has no actions, so this never indexes past
                // the end of the list.
                m_menu->setActiveAction(m_menu->actions().value(0));
                m_menu->popup(m_options->mapToGlobal(below));
            });
    // An initializer list needs one element type, so every signal listed here must have the same
    // signature. A signal with arguments added to this list would not compile.
    for (auto signal : {&DictationModel::phaseChanged, &DictationModel::busyChanged, &DictationModel::hasBackupChanged,
                        &DictationModel::shortcutChoiceChanged, &DictationModel::shortcutAvailableChanged,
                        &DictationModel::shortcutBindingChanged})
        connect(&m_model, signal, this, &RecordingControls::showState);
    // Called once here so the first paint already matches the model, before any signal has fired.
    showState();
}

void RecordingControls::showState()
{
    const Phase phase = m_model.phase();
    const bool busy = m_model.busy();
    // During connecting and finishing the button is disabled, so toggle cannot be called while a
    // transition is still under way.
    const bool waiting = phase == Phase::connecting || phase == Phase::finishing;
    switch (phase) {
    // An empty symbol name is passed for both waiting phases, so only the text describes them.
    case Phase::connecting: m_record->setContent(QString(), u"Connecting…"_s); break;
    case Phase::recording: m_record->setContent(u"stop.fill"_s, u"Stop recording"_s); break;
    case Phase::finishing: m_record->setContent(QString(), u"Finishing up…"_s); break;
    // Idle and failed look the same, so after a failure the button offers a fresh start.
    case Phase::idle:
    case Phase::failed: m_record->setContent(u"mic"_s, u"Start recording"_s); break;
    }
    m_record->setEnabled(!waiting);

    // Cancel and the hint swap on the busy flag; only one of them is visible at any time.
    m_cancel->setVisible(busy);
    m_hint->setVisible(!busy);
    const DictationShortcut shortcut = m_model.shortcutChoice();
    const bool available = m_model.shortcutAvailable();
    m_shortcutTitle->setText(m_model.shortcutTitle());
    // The tap hint and the shortcut button swap on availability. The button only appears when the
    // shortcut cannot be used.
    m_tapHint->setVisible(available);
    m_shortcutButton->setVisible(!available);
    m_shortcutButton->setText(shortcut.isModifierTap() ? u"Enable global shortcut ↗"_s : u"Choose another shortcut ↗"_s);
    // The button's text changes length between the two wordings, so its size hint is recomputed
    // for the layout.
    m_shortcutButton->updateGeometry();

    // The options menu acts on a kept recording, so it is shown only when a backup exists and no
    // dictation is busy.
    m_options->setVisible(m_model.hasBackup() && !busy);
}

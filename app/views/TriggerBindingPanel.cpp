/*
 * Builds the panel under the shortcut setting. It holds the desktop-specific binding text from
 * ViewServices and a button that copies the toggle command to the clipboard. A button that adds
 * the chosen combination to the desktop appears only when the services provide CommandShortcuts.
 * showState decides when that button shows. addToDesktop performs the addition and reveals the
 * outcome label, which is hidden again whenever the shortcut choice changes.
 */
#include "views/TriggerBindingPanel.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/TextButton.h"
#include "views/kit/TextStyle.h"
#include "views/TriggerBindingHelp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Shared styles: muted help text and ink-coloured action buttons, both at 11 pixels.
const TextStyle help{.pixelSize = 11, .colour = Brand::muted()};
const TextStyle action{.pixelSize = 11, .colour = Brand::ink()};
}

TriggerBindingPanel::TriggerBindingPanel(DictationModel &model, const ViewServices &services, QWidget *parent)
    : QWidget(parent), m_model(model), m_desktopShortcuts(services.commandShortcuts)
{
    auto *binding = new QLabel(services.triggerBinding);
    help.applyTo(*binding);
    binding->setWordWrap(true);
    binding->setObjectName(u"triggerBindingHelp"_s);
    // The help is selectable so the user can copy a command or key binding out of it.
    binding->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *copyCommand = new TextButton(u"Copy command"_s, action);
    copyCommand->setObjectName(u"copyToggleCommand"_s);
    // The copied command is the same on every desktop; only the help text around it differs.
    connect(copyCommand, &TextButton::clicked, this, [] { QGuiApplication::clipboard()->setText(toggleCommand); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(copyCommand);
    // m_add stays null without a desktop shortcut list, and showState relies on that null to do
    // nothing.
    if (m_desktopShortcuts) {
        m_add = new TextButton(u"Add to Keyboard Shortcuts"_s, action);
        m_add->setObjectName(u"addToggleShortcut"_s);
        connect(m_add, &TextButton::clicked, this, &TriggerBindingPanel::addToDesktop);
        buttons->addWidget(m_add);
    }
    buttons->addStretch(1);

    m_outcome = new QLabel;
    help.applyTo(*m_outcome);
    m_outcome->setWordWrap(true);
    m_outcome->setObjectName(u"toggleShortcutOutcome"_s);
    m_outcome->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(binding);
    layout->addLayout(buttons);
    layout->addWidget(m_outcome);

    // The outcome describes the previous combination, so a new choice hides it.
    connect(&m_model, &DictationModel::shortcutChoiceChanged, m_outcome, &QLabel::hide);
    for (auto signal : {&DictationModel::shortcutChoiceChanged, &DictationModel::shortcutAvailableChanged})
        connect(&m_model, signal, this, &TriggerBindingPanel::showState);
    showState();
}

void TriggerBindingPanel::showState()
{
    // The add button shows only when the model reports the chosen shortcut unavailable and the
    // shortcut has a GTK accelerator. For example, an unavailable Control+Option+Space shows the
    // button, while a single-key shortcut never does.
    if (m_add)
        m_add->setVisible(!m_model.shortcutAvailable() && gtkAccelerator(m_model.shortcutChoice()));
}

void TriggerBindingPanel::addToDesktop()
{
    const DictationShortcut shortcut = m_model.shortcutChoice();
    const std::optional<QString> keys = gtkAccelerator(shortcut);
    // Returns without effect when the current choice has no accelerator, so add is never called
    // without keys.
    if (!keys)
        return;
    m_outcome->setText(
            commandShortcutOutcomeText(m_desktopShortcuts->add(toggleShortcutName, toggleCommand, *keys), shortcut));
    m_outcome->show();
}

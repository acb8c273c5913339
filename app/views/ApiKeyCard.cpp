/*
 * Builds the card for the user's own API key and mirrors the model's key state in it. The typed
 * text stays in the masked field until one of the two buttons hands it to the model through
 * saveKey or useKeyForSession. The model's keyTaken signal then clears the field. The remove and
 * retry links call deleteKey and restoreKey directly. showState recomputes every label,
 * placeholder and enabled state from the model and the field's text, and runs on each edit, on
 * five model signals and once at construction.
 */
#include "views/ApiKeyCard.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/PillButton.h"
#include "views/kit/SymbolLabel.h"
#include "views/kit/TextButton.h"
#include "views/kit/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

ApiKeyCard::ApiKeyCard(DictationModel &model, const ViewServices &services, QWidget *parent)
    : SettingsCard(u"Your key. Your words."_s, u"Connect your xAI account. Transcription is billed directly by xAI."_s,
                   parent),
      m_model(model),
      m_services(services),
      m_keyState(new SymbolLabel(u"clock"_s, QString(), {.pixelSize = 11, .colour = Brand::muted()})),
      m_key(new QLineEdit),
      m_remove(new TextButton(u"Remove key"_s, {.pixelSize = 11, .colour = Brand::recording()})),
      m_save(new PillButton(u"Save in keyring"_s, PillButton::Look::prominent)),
      m_useForSession(new PillButton(u"Use for this session"_s, PillButton::Look::plain)),
      m_error(new QLabel),
      m_retry(new TextButton(u"Retry keyring access"_s, {.pixelSize = 11, .colour = Brand::ink()}))
{
    setObjectName(u"keyCard"_s);
    setFocusProxy(m_key); // where the user types first
    m_keyState->setObjectName(u"keyState"_s);
    m_key->setObjectName(u"keyField"_s);
    m_remove->setObjectName(u"removeKey"_s);
    m_save->setObjectName(u"saveKey"_s);
    m_useForSession->setObjectName(u"useKeyForSession"_s);
    m_error->setObjectName(u"keyError"_s);
    m_retry->setObjectName(u"retryKeychain"_s);

    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(u"API key"_s);
    m_key->setFont(TextStyle{.pixelSize = 13}.font());
    auto *console = new TextButton(u"Get an xAI API key ↗"_s, {.pixelSize = 11, .colour = Brand::ink()});
    console->setObjectName(u"consoleLink"_s);
    // The console URL is copied and only its path is replaced, so the scheme and host still come
    // from the services.
    connect(console, &TextButton::clicked, this, [this] {
        QUrl keys = m_services.consoleURL;
        keys.setPath(u"/team/default/api-keys"_s);
        m_services.browser.open(keys);
    });
    auto *links = new QHBoxLayout;
    links->addWidget(console);
    links->addStretch(1);
    links->addWidget(m_remove);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_save);
    buttons->addWidget(m_useForSession);
    buttons->addStretch(1);

    auto *note = new QLabel(u"Session-only keys stay in memory and disappear when you quit. Your audio goes directly "
                            "to xAI; you’ll need API credits there."_s);
    TextStyle{.pixelSize = 11, .colour = Brand::muted()}.applyTo(*note);
    note->setWordWrap(true);
    TextStyle{.pixelSize = 11, .colour = Brand::recording()}.applyTo(*m_error);
    m_error->setWordWrap(true);

    content().addWidget(m_keyState);
    content().addWidget(m_key);
    content().addLayout(links);
    content().addLayout(buttons);
    content().addWidget(note);
    content().addWidget(m_error);
    content().addWidget(m_retry);

    // Return in the key field does nothing: a key is only taken by one of the two buttons.
    connect(m_key, &QLineEdit::textChanged, this, &ApiKeyCard::showState);
    connect(m_save, &PillButton::clicked, this, [this] { m_model.saveKey(m_key->text()); });
    connect(m_useForSession, &PillButton::clicked, this, [this] { m_model.useKeyForSession(m_key->text()); });
    // Clearing the field emits textChanged, which reruns showState and so disables the two submit
    // buttons again.
    connect(&m_model, &DictationModel::keyTaken, m_key, &QLineEdit::clear);
    connect(m_remove, &TextButton::clicked, &m_model, &DictationModel::deleteKey);
    connect(m_retry, &TextButton::clicked, &m_model, &DictationModel::restoreKey);
    // Each of these signals can change a value that showState reads, so every one of them redraws
    // the whole card.
    for (auto signal : {&DictationModel::busyChanged, &DictationModel::hasKeyChanged,
                        &DictationModel::keyIsPersistentChanged, &DictationModel::keyErrorChanged,
                        &DictationModel::isWaitingForKeyringChanged})
        connect(&m_model, signal, this, &ApiKeyCard::showState);
    showState();
}

void ApiKeyCard::showState()
{
    // A pending keyring read counts as busy too, so no key can be submitted or removed while the
    // store has not answered.
    const bool busy = m_model.busy() || m_model.isWaitingForKeyring();
    const bool hasKey = m_model.hasKey();
    m_keyState->setVisible(hasKey);
    // The status line is filled even when no key exists; it is only hidden then.
    if (m_model.keyIsPersistent()) {
        m_keyState->setSymbol(u"checkmark.shield"_s);
        m_keyState->setText(u"Saved in your keyring"_s);
    } else {
        m_keyState->setSymbol(u"clock"_s);
        m_keyState->setText(u"Available for this session"_s);
    }
    m_key->setPlaceholderText(hasKey ? u"Replace your xAI API key"_s : u"Paste your xAI API key"_s);
    m_key->setEnabled(!busy);
    m_remove->setVisible(hasKey);
    m_remove->setEnabled(!busy);
    // Whitespace alone does not enable the buttons, because text made only of spaces trims to
    // empty. The text handed to the model is the untrimmed field.
    const bool canSubmit = !busy && !m_key->text().trimmed().isEmpty();
    m_save->setEnabled(canSubmit);
    m_useForSession->setEnabled(canSubmit);
    // An empty optional hides the error label, and any present message shows it.
    const std::optional<QString> error = m_model.keyError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // The retry link is always visible and is only disabled while busy.
    m_retry->setEnabled(!busy);
}

#pragma once

#include "views/ViewServices.h"

#include <QWidget>

class DictationModel;
class PillButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class TextButton;
class ToggleSwitch;

// The "Dictation" tab of the settings: the global shortcut, the language, auto-paste, the
// names and terms, and a preview of the tray status.
class DictationSettings final : public QWidget
{
    Q_OBJECT

public:
    DictationSettings(DictationModel &model, const ViewServices &services, QWidget *parent = nullptr);

private:
    QWidget *makeShortcutCard();
    QWidget *makeDeliveryCard();
    QWidget *makeVocabularyCard();
    void showState();
    void preview();
    void askForKeyboardControl(platform::AccessibilityTrust &access);

    DictationModel &m_model;
    ViewServices m_services;
    QComboBox *m_shortcut = nullptr;
    QLabel *m_shortcutHelp = nullptr;
    QLabel *m_shortcutError = nullptr;
    PillButton *m_enableAccessibility = nullptr;
    TextButton *m_preview = nullptr;
    QComboBox *m_language = nullptr;
    ToggleSwitch *m_autoPaste = nullptr;
    TextButton *m_pastePermissions = nullptr;
    QPlainTextEdit *m_vocabulary = nullptr;
};

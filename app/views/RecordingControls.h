#pragma once

#include <QWidget>

class DictationModel;
class PillButton;
class QLabel;
class QMenu;
class RecordButton;
class SymbolButton;
class TextButton;

// The recording controls: the main button, Cancel or the shortcut hint, and the menu for the
// kept recording.
class RecordingControls final : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingControls(DictationModel &model, QWidget *parent = nullptr);

    QMenu &recordingMenu() { return *m_menu; }

private:
    void showState();

    DictationModel &m_model;
    RecordButton *m_record;
    PillButton *m_cancel;
    QWidget *m_hint;
    QLabel *m_shortcutTitle;
    QLabel *m_tapHint;
    TextButton *m_shortcutButton;
    SymbolButton *m_options;
    QMenu *m_menu;
};

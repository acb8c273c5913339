#pragma once

#include "views/kit/WordCounter.h"

#include <QWidget>

class DictationModel;
class LevelMeter;
class QLabel;
class SymbolLabel;
class TextButton;
class TranscriptEditor;

// The card with the live and final text: its title, the input level while recording and the
// clock, the editable text with a
// placeholder while it is empty, the word count and "Copy text".
class TranscriptCard final : public QWidget
{
    Q_OBJECT

public:
    explicit TranscriptCard(DictationModel &model, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPhase();
    void showTranscript();
    void showEnablement();

    DictationModel &m_model;
    SymbolLabel *m_title;
    LevelMeter *m_level;
    QLabel *m_clock;
    TranscriptEditor *m_editor;
    QWidget *m_placeholder;
    QLabel *m_placeholderTitle;
    QLabel *m_placeholderSubtitle;
    QLabel *m_count;
    TextButton *m_copy;
    WordCounter m_words;
};

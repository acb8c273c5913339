#pragma once

#include <QWidget>

class LiveTranscriptView;
class QStackedLayout;
class QTextEdit;

// The transcript's text area. While a dictation runs it is read-only and shows the growing
// text in a view that lays out only what changed; otherwise the text can be edited, and every
// edit is reported. Text from outside replaces only the part that differs, so the user's
// cursor and selection stay where they were.
class TranscriptEditor final : public QWidget
{
    Q_OBJECT

public:
    explicit TranscriptEditor(QWidget *parent = nullptr);

    void showText(const QString &text);
    // Read-only and streaming while true.
    void setLive(bool live);
    bool isLive() const;

    QTextEdit &editor() { return *m_editor; }
    LiveTranscriptView &liveView() { return *m_live; }

Q_SIGNALS:
    // The user changed the text.
    void edited(const QString &text);

private:
    QString editorText() const;
    void replaceDifference(const QString &text);
    void applyLineSpacing();

    QTextEdit *m_editor;
    LiveTranscriptView *m_live;
    QStackedLayout *m_stack;
    bool m_applying = false;
};

#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// A card with a title, a subtitle that wraps, and content supplied by the caller, on the light
// surface with a hairline border. It takes the full width it is given.
class SettingsCard : public QFrame
{
    Q_OBJECT

public:
    SettingsCard(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    // The caller's content goes here, below the heading, leading-aligned.
    QVBoxLayout &content() { return *m_content; }

    QLabel &titleLabel() { return *m_title; }
    QLabel &subtitleLabel() { return *m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QVBoxLayout *m_content;
};

#pragma once

#include <QWidget>

class DictationModel;
class QLabel;

// The line at the bottom of the main window that sums up the settings: language, delivery and
// the transcription route with its balance.
class MainFooter final : public QWidget
{
    Q_OBJECT

public:
    explicit MainFooter(DictationModel &model, QWidget *parent = nullptr);

    static QString languageTitle(const QString &language);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showSettings();

    DictationModel &m_model;
    QLabel *m_language;
    QLabel *m_delivery;
    QLabel *m_route;
};

#pragma once

#include "views/ViewServices.h"

#include <QPointer>
#include <QWidget>

class DictationModel;
class QDialog;

// The content of the main window: the header with the mark and the settings button, the
// tagline, the transcript card, the status line, the recording controls and a footer that sums
// up the settings. It keeps nothing of the program's state: every part redraws when the model
// announces a change, and every control calls one model operation. While the model asks for
// the settings, they are shown as a sheet over this view.
class MainView final : public QWidget
{
    Q_OBJECT

public:
    MainView(DictationModel &model, const ViewServices &services, QWidget *parent = nullptr);
    ~MainView() override;

    // The settings sheet while it is shown.
    QDialog *settingsSheet() const;

private:
    QWidget *makeHeader();
    QWidget *makeTagline();
    void followSettingsRequest();

    DictationModel &m_model;
    ViewServices m_services;
    QPointer<QDialog> m_sheet;
};

#pragma once

#include "views/ViewServices.h"

#include <QDialog>

class DictationModel;
class QStackedWidget;
class TabButton;

// The settings sheet over the main window: a header with the close button, the tabs
// "Dictation" and "Account", and a footer with the mark and the web site. Escape and the close
// button close it; the tab shown first is "Account" when the model cannot record yet, and the
// focus starts on its first control (the key field there), never on the close button. Only the
// chosen tab and the key being typed are its own; everything else is the model's.
class SettingsView final : public QDialog
{
    Q_OBJECT

public:
    enum Tab { dictation = 0, account = 1 };

    SettingsView(DictationModel &model, const ViewServices &services, QWidget *parent = nullptr);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeTabBar();
    QWidget *makeFooter();

    DictationModel &m_model;
    ViewServices m_services;
    Tab m_tab = dictation;
    TabButton *m_dictationTab = nullptr;
    TabButton *m_accountTab = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_dictationPage = nullptr;
    QWidget *m_accountPage = nullptr;
};

#pragma once

#include "views/ViewServices.h"

#include <QWidget>

class DictationModel;
class QLabel;
class TextButton;

// Under the shortcut: how to bind `voxtrel --toggle` on this desktop, a button that copies the
// command and, where the desktop keeps a list the program may add to (GNOME), one that adds
// the chosen combination there while the session cannot claim it for the program itself.
class TriggerBindingPanel final : public QWidget
{
    Q_OBJECT

public:
    TriggerBindingPanel(DictationModel &model, const ViewServices &services, QWidget *parent = nullptr);

private:
    void showState();
    void addToDesktop();

    DictationModel &m_model;
    platform::CommandShortcuts *m_desktopShortcuts;
    TextButton *m_add = nullptr;
    QLabel *m_outcome = nullptr;
};

#pragma once

#include "views/ViewServices.h"

#include <QWidget>

class ApiKeyCard;
class DictationModel;
class QLabel;
class SegmentedControl;
class SettingsCard;

// The "Account" tab of the settings: the choice between the user's own key and the
// subscription, and the card for the chosen one.
class AccountSettings final : public QWidget
{
    Q_OBJECT

public:
    AccountSettings(DictationModel &model, const ViewServices &services, QWidget *parent = nullptr);

private:
    void showState();

    DictationModel &m_model;
    SegmentedControl *m_provider;
    SettingsCard *m_subscriptionCard;
    QLabel *m_subscriptionNote;
    ApiKeyCard *m_keyCard;
};

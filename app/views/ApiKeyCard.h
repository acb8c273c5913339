#pragma once

#include "views/kit/SettingsCard.h"
#include "views/ViewServices.h"

class DictationModel;
class PillButton;
class QLabel;
class QLineEdit;
class SymbolLabel;
class TextButton;

// The card for the user's own API key: where the key is kept, a masked field for a new one,
// saving it or using it for this run only, removing it, and reading the secret store again.
// The key being typed is the card's own and goes to the model exactly as typed.
class ApiKeyCard final : public SettingsCard
{
    Q_OBJECT

public:
    ApiKeyCard(DictationModel &model, const ViewServices &services, QWidget *parent = nullptr);

private:
    void showState();

    DictationModel &m_model;
    ViewServices m_services;
    SymbolLabel *m_keyState;
    QLineEdit *m_key;
    TextButton *m_remove;
    PillButton *m_save;
    PillButton *m_useForSession;
    QLabel *m_error;
    TextButton *m_retry;
};

#pragma once

#include <QWidget>

class DictationModel;
class QLabel;

// The status line under the card: a symbol for what dictation is doing and the status text,
// red while recording (the symbol) or after a failure (the text).
class StatusRow final : public QWidget
{
    Q_OBJECT

public:
    explicit StatusRow(DictationModel &model, QWidget *parent = nullptr);

    // The symbol for the model's state: the indicator's own, else the credential's state.
    static QString symbolFor(const DictationModel &model);
    QString shownSymbol() const { return m_symbol; }

private:
    void showState();

    DictationModel &m_model;
    QLabel *m_icon;
    QLabel *m_status;
    QString m_symbol;
};

#pragma once

#include "views/ViewServices.h"

#include <QWidget>

#include <optional>

class ActivitySpinner;
class PillButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SegmentedControl;
class SubscriptionAccount;
class SymbolLabel;
class TextButton;
struct SubscriptionPlan;

// The subscription panel: sign-in by an e-mailed code, the plans with their prices, the
// account's balance and dates, checkout, the billing portal and sign-out. Its own are only the
// e-mail address and code being typed and the plan and billing interval being looked at;
// everything else is the account's, and every button calls one account operation. The whole
// panel is disabled while an account operation runs. Each time it is shown it loads the plans.
class SubscriptionView final : public QWidget
{
    Q_OBJECT

public:
    SubscriptionView(SubscriptionAccount &account, const ViewServices &services, QWidget *parent = nullptr);

    QString selectedPlan() const { return m_selectedPlan; }
    QString interval() const { return m_interval; }
    // The catalogue's price for the selected plan and interval.
    std::optional<SubscriptionPlan> selectedPrice() const;

    // A plan identifier as a title: "starter" → "Starter".
    static QString capitalised(const QString &identifier);
    // A date given in seconds since 1970-01-01 UTC, in the user's locale and time zone.
    static QString dateText(qint64 secondsSinceEpoch);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeComingSoon();
    QWidget *makePlanChoice();
    QWidget *makeSignIn();
    QWidget *makeAccount();
    void showState();
    void showPlans();
    void showSignIn();
    void showAccount();
    bool accountActive() const;

    SubscriptionAccount &m_account;
    ViewServices m_services;
    QString m_selectedPlan = QStringLiteral("starter");
    QString m_interval = QStringLiteral("month");

    QWidget *m_comingSoon = nullptr;
    QWidget *m_planChoice = nullptr;
    SegmentedControl *m_billing = nullptr;
    QWidget *m_emptyCatalogue = nullptr;
    QPushButton *m_loadPlans = nullptr;
    QWidget *m_catalogue = nullptr;
    QComboBox *m_plan = nullptr;
    QLabel *m_price = nullptr;
    QLabel *m_billingNote = nullptr;
    QLabel *m_availability = nullptr;
    QWidget *m_signIn = nullptr;
    QLineEdit *m_email = nullptr;
    PillButton *m_sendCode = nullptr;
    QLineEdit *m_code = nullptr;
    PillButton *m_verify = nullptr;
    QWidget *m_signedIn = nullptr;
    QLabel *m_accountEmail = nullptr;
    SymbolLabel *m_remaining = nullptr;
    QLabel *m_planLine = nullptr;
    QLabel *m_resetLine = nullptr;
    QLabel *m_paidLine = nullptr;
    PillButton *m_subscribe = nullptr;
    ActivitySpinner *m_progress = nullptr;
    QLabel *m_message = nullptr;
};

/*
 * Builds a panel for a SubscriptionAccount with these parts: a coming-soon block, a plan and
 * billing-interval picker, an availability note, an e-mail code sign-in form, the signed-in
 * account details, a spinner and a message. Each part is built once in the constructor and
 * afterwards only shown, hidden, filled or enabled by showState. showState runs on the account's
 * changed signal and after a local pick of interval or plan. showPlans, showSignIn and showAccount
 * each refresh one part and run only when the account is configured. The only local state is
 * m_selectedPlan and m_interval; both are matched against the account's plans to find the price
 * shown. Each time the panel is shown, it asks the account to load its catalogue.
 */
#include "views/SubscriptionView.h"

#include "subscription/SubscriptionAccount.h"
#include "views/kit/ActivitySpinner.h"
#include "views/kit/Brand.h"
#include "views/kit/FormRow.h"
#include "views/kit/PickerAccessible.h"
#include "views/kit/PillButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SymbolLabel.h"
#include "views/kit/TextButton.h"
#include "views/kit/TextStyle.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const TextStyle small{.pixelSize = 11, .colour = Brand::muted()};
// The list order must match the segments Monthly (0) and Yearly (1). It maps a segment index to an
// interval string on a pick, and back again through indexOf in showPlans.
const QStringList intervals = {u"month"_s, u"year"_s};

QLabel *label(const QString &text, const TextStyle &style, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    style.applyTo(*label);
    label->setWordWrap(true);
    return label;
}

QLineEdit *field(const QString &placeholder, const QString &name)
{
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    // The placeholder doubles as the accessible name, because the fields have no visible label of
    // their own.
    field->setAccessibleName(placeholder);
    field->setFont(TextStyle{.pixelSize = 13}.font());
    return field;
}

// Wrapping the widgets in one holder lets a whole block be hidden or shown with a single
// setVisible call.
QWidget *column(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *holder = new QWidget;
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    for (QWidget *widget : widgets)
        stack->addWidget(widget);
    return holder;
}
}

SubscriptionView::SubscriptionView(SubscriptionAccount &account, const ViewServices &services, QWidget *parent)
    : QWidget(parent), m_account(account), m_services(services)
{
    // Installed before the pickers below are created.
    PickerAccessible::install(); // the pickers' entries, choosable by screen readers
    setObjectName(u"subscriptionPanel"_s);
    m_availability = label(u"Subscriptions are not available yet. Your own API key works as usual."_s, small,
                           u"availability"_s);
    m_progress = new ActivitySpinner(16, Brand::muted());
    m_progress->setObjectName(u"progress"_s);
    m_message = label(QString(), {.pixelSize = 11, .colour = Brand::ink()}, u"message"_s);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addWidget(makeComingSoon());
    stack->addWidget(makePlanChoice());
    stack->addWidget(m_availability);
    stack->addWidget(makeSignIn());
    stack->addWidget(makeAccount());
    stack->addWidget(m_progress);
    stack->addWidget(m_message);

    connect(&m_account, &SubscriptionAccount::changed, this, &SubscriptionView::showState);
    showState();
}

void SubscriptionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The catalogue is requested on every show, not only the first one.
    m_account.loadCatalog();
}

QWidget *SubscriptionView::makeComingSoon()
{
    auto *title = new SymbolLabel(u"clock"_s, u"Subscriptions are coming soon"_s,
                                  {.pixelSize = 13, .weight = QFont::Medium, .colour = Brand::ink()});
    auto *text = label(u"Starter, Pro and Power. Monthly or yearly. For now, bring your own xAI key to start dictating."_s,
                       {.pixelSize = 12, .colour = Brand::muted()}, u"comingSoonText"_s);
    auto *explore = new PillButton(u"Explore the plans ↗"_s, PillButton::Look::prominent);
    explore->setObjectName(u"explorePlans"_s);
    connect(explore, &PillButton::clicked, this, [this] {
        // The web site URL is copied, so setting the pricing fragment leaves the stored address
        // unchanged.
        QUrl pricing = m_services.webSiteURL;
        pricing.setFragment(u"pricing"_s);
        m_services.browser.open(pricing);
    });
    m_comingSoon = column({title, text, explore}, 10);
    m_comingSoon->setObjectName(u"comingSoon"_s);
    return m_comingSoon;
}

QWidget *SubscriptionView::makePlanChoice()
{
    m_billing = new SegmentedControl({u"Monthly"_s, u"Yearly"_s});
    m_billing->setObjectName(u"billingPicker"_s);
    connect(m_billing, &SegmentedControl::activated, this, [this](int index) {
        // showState then filters the plan list again for the new interval.
        m_interval = intervals.at(index);
        showState();
    });

    m_loadPlans = new QPushButton(u"Load plans"_s);
    m_loadPlans->setObjectName(u"loadPlans"_s);
    // Inside a dialog a QPushButton is auto-default by default, so Enter would press it; this
    // turns that off.
    m_loadPlans->setAutoDefault(false);
    m_loadPlans->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_loadPlans, &QPushButton::clicked, &m_account, &SubscriptionAccount::loadCatalog);
    m_emptyCatalogue = column({label(u"Load plans to see current prices."_s, {.pixelSize = 12, .colour = Brand::muted()},
                                     u"emptyCatalogue"_s),
                               m_loadPlans},
                              10);

    m_plan = new QComboBox;
    m_plan->setObjectName(u"planPicker"_s);
    // activated fires only on user choices. showPlans clears and refills the combo box, and
    // reacting to programmatic index changes as well would overwrite m_selectedPlan during that
    // refill.
    connect(m_plan, &QComboBox::activated, this, [this](int index) {
        // Each item's data holds the plan id, not the displayed text.
        m_selectedPlan = m_plan->itemData(index).toString();
        showState();
    });
    m_price = label(QString(), {.pixelSize = 19, .weight = QFont::Medium, .colour = Brand::ink()}, u"price"_s);
    m_billingNote = label(QString(), small, u"billingNote"_s);
    m_catalogue = column({new FormRow(u"Plan"_s, m_plan), m_price, m_billingNote}, 8);

    m_planChoice = column({new FormRow(u"Billing"_s, m_billing), m_emptyCatalogue, m_catalogue}, 12);
    m_planChoice->setObjectName(u"planChoice"_s);
    return m_planChoice;
}

QWidget *SubscriptionView::makeSignIn()
{
    m_email = field(u"Email address"_s, u"emailField"_s);
    m_sendCode = new PillButton(u"Send sign-in code"_s, PillButton::Look::prominent);
    m_sendCode->setObjectName(u"sendCode"_s);
    m_code = field(u"6-digit code from your email"_s, u"codeField"_s);
    m_verify = new PillButton(u"Sign in"_s, PillButton::Look::prominent);
    m_verify->setObjectName(u"signIn"_s);
    connect(m_email, &QLineEdit::textChanged, this, &SubscriptionView::showSignIn);
    connect(m_code, &QLineEdit::textChanged, this, &SubscriptionView::showSignIn);
    connect(m_sendCode, &PillButton::clicked, this, [this] { m_account.requestCode(m_email->text()); });
    connect(m_verify, &PillButton::clicked, this, [this] { m_account.verify(m_code->text()); });

    m_signIn = new QWidget;
    m_signIn->setObjectName(u"signInForm"_s);
    auto *stack = new QVBoxLayout(m_signIn);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(m_email);
    stack->addWidget(m_sendCode, 0, Qt::AlignLeft);
    stack->addWidget(m_code);
    stack->addWidget(m_verify, 0, Qt::AlignLeft);
    return m_signIn;
}

QWidget *SubscriptionView::makeAccount()
{
    m_accountEmail = label(QString(), {.pixelSize = 12, .colour = Brand::ink()}, u"accountEmail"_s);
    m_accountEmail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_remaining = new SymbolLabel(u"clock"_s, QString(), {.pixelSize = 16, .weight = QFont::Medium, .colour = Brand::ink()});
    m_remaining->setObjectName(u"remaining"_s);
    m_planLine = label(QString(), {.pixelSize = 12, .weight = QFont::Medium, .colour = Brand::ink()}, u"planLine"_s);
    m_resetLine = label(QString(), small, u"resetLine"_s);
    m_paidLine = label(QString(), small, u"paidLine"_s);

    m_subscribe = new PillButton(u"Subscribe"_s, PillButton::Look::prominent);
    m_subscribe->setObjectName(u"subscribe"_s);
    connect(m_subscribe, &PillButton::clicked, this, [this] { m_account.checkout(m_selectedPlan, m_interval); });
    auto *manage = new PillButton(u"Manage plan"_s, PillButton::Look::plain);
    manage->setObjectName(u"managePlan"_s);
    // The billing portal is opened by path, with an empty second argument.
    connect(manage, &PillButton::clicked, this, [this] { m_account.openBilling(u"/v1/billing/portal"_s, {}); });
    auto *purchase = new QHBoxLayout;
    purchase->setSpacing(10);
    purchase->addWidget(m_subscribe);
    purchase->addWidget(manage);
    purchase->addStretch(1);

    auto *refresh = new TextButton(u"Refresh status"_s, {.pixelSize = 11, .colour = Brand::ink()});
    refresh->setObjectName(u"refreshStatus"_s);
    connect(refresh, &TextButton::clicked, this, [this] { m_account.refresh(true); });
    auto *signOut = new TextButton(u"Sign out"_s, {.pixelSize = 11, .colour = Brand::ink()});
    signOut->setObjectName(u"signOut"_s);
    connect(signOut, &TextButton::clicked, &m_account, &SubscriptionAccount::logout);
    auto *session = new QHBoxLayout;
    session->addWidget(refresh);
    session->addStretch(1);
    session->addWidget(signOut);

    m_signedIn = new QWidget;
    m_signedIn->setObjectName(u"accountLines"_s);
    auto *stack = new QVBoxLayout(m_signedIn);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    // The casts give the list one element type; QLabel and SymbolLabel would not deduce to a
    // common type otherwise.
    for (QWidget *line : {static_cast<QWidget *>(m_accountEmail), static_cast<QWidget *>(m_remaining),
                          static_cast<QWidget *>(m_planLine), static_cast<QWidget *>(m_resetLine),
                          static_cast<QWidget *>(m_paidLine)})
        stack->addWidget(line);
    stack->addLayout(purchase);
    stack->addLayout(session);
    stack->addWidget(label(u"Secure checkout by Stripe. Manage your subscription, cancel or download invoices in your "
                           "browser."_s,
                           small, u"checkoutNote"_s));
    return m_signedIn;
}

std::optional<SubscriptionPlan> SubscriptionView::selectedPrice() const
{
    // The first plan that matches both the id and the interval wins. No match, or an empty
    // catalogue, gives nullopt.
    for (const SubscriptionPlan &plan : m_account.plans())
        if (plan.id == m_selectedPlan && plan.interval == m_interval)
            return plan;
    return std::nullopt;
}

bool SubscriptionView::accountActive() const
{
    const std::optional<SubscriptionStatus> status = m_account.account();
    // Missing status counts as inactive.
    return status && status->active;
}

QString SubscriptionView::capitalised(const QString &identifier)
{
    // Worked example: "PRO_plan" becomes "pro_plan", then "Pro_plan". The underscore is not a
    // letter or digit, so the next letter is capitalised too, giving "Pro_Plan". An empty string
    // stays empty.
    QString title = identifier.toLower();
    bool wordStart = true;
    for (QChar &c : title) {
        if (wordStart)
            c = c.toUpper();
        wordStart = !c.isLetterOrNumber();
    }
    return title;
}

QString SubscriptionView::dateText(qint64 secondsSinceEpoch)
{
    // The seconds are converted to local time, and only the date is kept, formatted in the default
    // locale's short form.
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).date(), QLocale::ShortFormat);
}

void SubscriptionView::showState()
{
    const bool configured = m_account.configured();
    // Disabling this widget also disables every child, so no button can start a second operation
    // while one is loading.
    setEnabled(!m_account.loading());
    // The coming-soon block is the only part shown when the account is not configured; every other
    // part requires configured.
    m_comingSoon->setVisible(!configured);
    m_planChoice->setVisible(configured && !accountActive());
    // The note appears only when checkout is off, plans have loaded and no subscription is active.
    // It explains why Subscribe stays disabled.
    m_availability->setVisible(configured && !m_account.checkoutEnabled() && !m_account.plans().isEmpty() &&
                               !accountActive());
    m_signIn->setVisible(configured && !m_account.signedIn());
    m_signedIn->setVisible(configured && m_account.signedIn());
    m_progress->setVisible(m_account.loading());
    m_message->setText(m_account.message());
    m_message->setVisible(!m_account.message().isEmpty());
    // While the account is not configured its parts are hidden, so they are not refreshed.
    if (configured) {
        showPlans();
        showSignIn();
        showAccount();
    }
}

void SubscriptionView::showPlans()
{
    // indexOf gives -1 if m_interval is not in the list. The cast narrows qsizetype to int.
    m_billing->setCurrentIndex(int(intervals.indexOf(m_interval)));
    const QList<SubscriptionPlan> plans = m_account.plans();
    m_emptyCatalogue->setVisible(plans.isEmpty());
    m_loadPlans->setEnabled(!m_account.catalogLoading());
    m_catalogue->setVisible(!plans.isEmpty());

    // The list is rebuilt from scratch each time and holds only the plans for the current
    // interval. An item reads like "Starter · 300 min/month" for a plan with 300 monthly minutes.
    m_plan->clear();
    for (const SubscriptionPlan &plan : plans)
        if (plan.interval == m_interval)
            m_plan->addItem(plan.name + u" · "_s + QString::number(plan.monthlyMinutes) + u" min/month"_s, plan.id);
    // findData gives -1 when the selected plan has no entry for this interval, which leaves no
    // item current. selectedPrice then returns nullopt and the price lines are hidden.
    m_plan->setCurrentIndex(m_plan->findData(m_selectedPlan));

    const std::optional<SubscriptionPlan> price = selectedPrice();
    m_price->setVisible(price.has_value());
    m_billingNote->setVisible(price.has_value());
    if (price) {
        m_price->setText(price->priceDescription());
        m_billingNote->setText(m_interval == u"year"_s ? u"Billed yearly. Minutes reset every month."_s
                                                        : u"Billed monthly. Minutes reset every month."_s);
    }
}

void SubscriptionView::showSignIn()
{
    // The code field and the Sign in button appear only once a challenge exists, that is, after a
    // code has been requested.
    const bool challenged = m_account.challenge().has_value();
    m_sendCode->setText(challenged ? u"Send another code"_s : u"Send sign-in code"_s);
    m_sendCode->updateGeometry();
    // Any non-empty text enables sending; the address is not checked here.
    m_sendCode->setEnabled(!m_email->text().isEmpty());
    m_code->setVisible(challenged);
    m_verify->setVisible(challenged);
    // Exactly six characters enable Sign in. They are counted as characters and not checked to be
    // digits.
    m_verify->setEnabled(m_code->text().size() == 6);
}

void SubscriptionView::showAccount()
{
    const std::optional<SubscriptionStatus> status = m_account.account();
    for (QWidget *line : {static_cast<QWidget *>(m_accountEmail), static_cast<QWidget *>(m_remaining)})
        line->setVisible(status.has_value());
    m_planLine->setVisible(status && status->plan);
    // Both date lines are hidden first and shown again only when their conditions hold, so a date
    // from an earlier status does not linger.
    m_resetLine->setVisible(false);
    m_paidLine->setVisible(false);
    m_subscribe->setVisible(!accountActive());
    // Subscribe needs a catalogue price for the chosen plan and interval, and checkout to be
    // enabled.
    m_subscribe->setEnabled(selectedPrice().has_value() && m_account.checkoutEnabled());
    // Without a status only the visibility set above applies, and the text fields keep whatever
    // they last held.
    if (!status)
        return;
    m_accountEmail->setText(status->email);
    m_remaining->setText(m_account.remainingDescription());
    if (status->plan)
        m_planLine->setText(capitalised(*status->plan) + u" · "_s +
                            (status->billingInterval == u"year"_s ? u"Yearly"_s : u"Monthly"_s));
    // When access ends with the period, the reset date would only repeat the end date.
    const bool endsWithPeriod = status->cancelAtPeriodEnd && status->paidThrough == status->periodEnd;
    // Example: if the subscription is cancelled at period end and paidThrough equals periodEnd,
    // the reset line is skipped. Only the paid line shows, and it reads "Access ends" with that
    // date. A periodEnd of 0 is treated as no date.
    if (status->active && status->periodEnd > 0 && !endsWithPeriod) {
        m_resetLine->setText(u"Minutes reset "_s + dateText(status->periodEnd));
        m_resetLine->setVisible(true);
    }
    // paidThrough is optional; an absent or zero value hides the line.
    if (status->paidThrough && *status->paidThrough > 0) {
        m_paidLine->setText((status->cancelAtPeriodEnd ? u"Access ends"_s : u"Paid through"_s) + u' ' +
                            dateText(*status->paidThrough));
        m_paidLine->setVisible(true);
    }
}

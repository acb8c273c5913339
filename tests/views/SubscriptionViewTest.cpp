// The subscription panel against a real account talking TLS to the local relay peer: every row
// of the account's states, the plan choice, the sign-in form's conditions, the account lines
// with their dates, and the operation each button starts.
#include "FakeSecretStore.h"
#include "InlineBlockingCalls.h"
#include "RecordingUrlOpener.h"
#include "RelayServicePeer.h"
#include "subscription/SubscriptionAccount.h"
#include "ViewHarness.h"
#include "views/kit/PillButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SymbolLabel.h"
#include "views/SubscriptionView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Drives a real SubscriptionView over a real SubscriptionAccount that talks to a RelayServicePeer,
// then checks widgets found by object name. Each Panel test first scripts the peer's account with
// setAccount, then calls make, signIn or clicks, and then settle, which waits until the account's
// loading and catalogue loading have both ended. Tests also read peer.accountRequests() to check
// the path and body of what each button sent. The account and view are rebuilt only through make,
// and a test that rebuilds them resets the view before the account. waitMs is settle's upper bound
// on that wait, in milliseconds.
constexpr int waitMs = 15000;

// A status with the given members; the rest as an active monthly starter plan.
QByteArray status(bool active, qint64 periodEnd, bool cancelAtPeriodEnd, std::optional<qint64> paidThrough,
                  const char *plan = "starter", const char *interval = "month")
{
    // The fixed members never change: remainingSeconds 125 is why every signed-in case expects "2m
    // 5s available".
    QByteArray json = R"({"email":"ada@example.com","active":)" + QByteArray(active ? "true" : "false") +
                      R"(,"status":"active","remainingSeconds":125,"totalSeconds":3600,"periodEnd":)" +
                      QByteArray::number(periodEnd) + R"(,"cancelAtPeriodEnd":)" +
                      QByteArray(cancelAtPeriodEnd ? "true" : "false");
    // With nullopt the paidThrough member is left out entirely, which is how the "without plan and
    // payment" case hides the paid line.
    if (paidThrough)
        json += R"(,"paidThrough":)" + QByteArray::number(*paidThrough);
    // A null plan drops both plan and billingInterval, so the interval argument is ignored.
    if (plan)
        json += R"(,"plan":")" + QByteArray(plan) + R"(","billingInterval":")" + QByteArray(interval) + '"';
    return json + '}';
}

class Panel : public testing::Test
{
protected:
    // Applied before make builds any widget, so colours and fonts match the light appearance.
    Panel() { LightAppearance::apply(); }

    // With configured false the service URL is empty, which gives the coming-soon block instead of
    // the plan choice and sign-in form.
    void make(bool configured = true)
    {
        ServiceConfiguration configuration;
        configuration.serviceURL = configured ? peer.baseURL() : QString();
        // The view holds the account by reference, so the account must outlive the view; this is
        // why view is reset before account when a test rebuilds them.
        account = std::make_unique<SubscriptionAccount>(
            false, SubscriptionAccount::configuredURL(configuration),
            SubscriptionAccount::Services{session, secrets, browser, blockingCalls, SpeechServicePeer::clientTls(),
                                          {u"checkout.stripe.com"_s, u"billing.stripe.com"_s}, u"app.voxtrel.Test"_s});
        view = std::make_unique<SubscriptionView>(*account, services());
        view->resize(500, 700);
        view->show();
        // Showing the panel starts a catalogue load, so settling here is what lets tests read
        // plans right after make.
        settle();
    }

    ViewServices services() { return {browser, trust, ViewHarness::webSite, ViewHarness::console}; }

    void settle()
    {
        // Polls the event loop rather than sleeping, so a finished load returns at once; a load
        // that never ends fails after waitMs.
        ASSERT_TRUE(processEventsUntil([this] { return !account->loading() && !account->catalogLoading(); }, waitMs));
        // Handles events posted while the load finished, so the view has applied the new state
        // before a test reads its widgets.
        drainPostedEvents();
    }

    // Scripts the status together with the fixture's catalog, so a test that needs a different
    // catalogue must set the peer again afterwards. Then it requests a code and verifies with
    // "123456", settling after each step.
    void signIn(const QByteArray &statusJson)
    {
        RelayServicePeer::Account scripted;
        scripted.status = statusJson;
        scripted.catalog = catalog;
        peer.setAccount(scripted);
        account->requestCode(u"ada@example.com"_s);
        settle();
        account->verify(u"123456"_s);
        settle();
        ASSERT_TRUE(account->signedIn()) << account->message().toStdString();
    }

    // Throws through child when no widget has that name, so a renamed widget fails the test
    // instead of reading null.
    template<typename T = QWidget>
    T &get(const QString &name)
    {
        return child<T>(*view, name);
    }
    // Uses isVisibleTo, so the answer does not depend on the window being on screen.
    bool isShown(const QString &name) { return shown(get(name), *view); }
    void click(const QString &name)
    {
        QWidget &widget = get(name);
        // A click on a hidden or disabled widget would silently do nothing, so it fails the test
        // here instead.
        ASSERT_TRUE(isShown(name) && widget.isEnabled()) << name.toStdString();
        // Clicks the centre in the widget's own coordinates.
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QRect(QPoint(), widget.size()).center());
    }
    void type(const QString &field, const QString &text)
    {
        // keyClicks appends at the cursor, so clearing first makes each call replace the field's
        // text.
        get<QLineEdit>(field).clear();
        QTest::keyClicks(&get<QLineEdit>(field), text);
    }
    void chooseInterval(int index)
    {
        // Segment 0 is the monthly interval and 1 the yearly one, as view->interval() confirms in
        // the plan test.
        auto &billing = get<SegmentedControl>(u"billingPicker"_s);
        QTest::mouseClick(&billing, Qt::LeftButton, {}, billing.segmentRect(index).center());
    }

    RelayServicePeer peer;
    // The default catalogue holds three plans: two monthly and one yearly, pro.
    QByteArray catalog = RelayServicePeer::defaultCatalog();
    QNetworkAccessManager session;
    FakeSecretStore secrets;
    InlineBlockingCalls blockingCalls;
    RecordingUrlOpener browser;
    FakeAccessibilityTrust trust;
    // Members are destroyed in reverse order, so the view goes first, then the account, then the
    // doubles and the peer they were built on.
    std::unique_ptr<SubscriptionAccount> account;
    std::unique_ptr<SubscriptionView> view;
};

TEST_F(Panel, WithoutAServiceAddressShowsOnlyTheComingSoonBlock)
{
    make(false);
    EXPECT_TRUE(isShown(u"comingSoon"_s));
    for (const QString &name : {u"planChoice"_s, u"signInForm"_s, u"emailField"_s, u"accountLines"_s, u"availability"_s})
        EXPECT_FALSE(isShown(name)) << name.toStdString();
    EXPECT_EQ(get<QLabel>(u"comingSoonText"_s).text(),
              u"Starter, Pro and Power. Monthly or yearly. For now, bring your own xAI key to start dictating."_s);
    click(u"explorePlans"_s);
    // The pricing fragment is appended to ViewHarness::webSite.
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(u"https://voxtrel.app#pricing"_s)});
}

TEST_F(Panel, EachAccountStateShowsItsBlocks)
{
    // The code field is checked only while the sign-in form shows, and the account buttons only
    // while the account lines show, because hidden blocks say nothing about their children.
    const auto check = [this](const char *state, bool planChoice, bool signInForm, bool codeField, bool accountLines,
                              bool subscribe) {
        SCOPED_TRACE(state);
        EXPECT_FALSE(isShown(u"comingSoon"_s));
        EXPECT_EQ(isShown(u"planChoice"_s), planChoice);
        EXPECT_EQ(isShown(u"signInForm"_s), signInForm);
        if (signInForm) {
            EXPECT_EQ(isShown(u"codeField"_s), codeField);
        }
        EXPECT_EQ(isShown(u"accountLines"_s), accountLines);
        if (accountLines) {
            EXPECT_EQ(isShown(u"subscribe"_s), subscribe);
            EXPECT_TRUE(isShown(u"managePlan"_s));
            EXPECT_TRUE(isShown(u"refreshStatus"_s));
            EXPECT_TRUE(isShown(u"signOut"_s));
            EXPECT_TRUE(isShown(u"checkoutNote"_s));
        }
    };
    make();
    // Three plans in the account even though the monthly picker lists two, since the account keeps
    // every interval.
    ASSERT_EQ(account->plans().size(), 3) << "showing the panel loaded the plans";
    check("signed out", true, true, false, false, false);
    EXPECT_EQ(get<PillButton>(u"sendCode"_s).text(), u"Send sign-in code"_s);

    type(u"emailField"_s, u"ada@example.com"_s);
    click(u"sendCode"_s);
    settle();
    check("code requested", true, true, true, false, false);
    EXPECT_EQ(get<PillButton>(u"sendCode"_s).text(), u"Send another code"_s);
    EXPECT_EQ(get<QLabel>(u"message"_s).text(), u"Your sign-in code was emailed to you. It expires in 10 minutes."_s);

    // The peer is re-scripted before the click, so verify receives an inactive status and the
    // subscribe button appears.
    RelayServicePeer::Account inactive;
    inactive.status = RelayServicePeer::statusJson(600, false);
    peer.setAccount(inactive);
    type(u"codeField"_s, u"123456"_s);
    click(u"signIn"_s);
    settle();
    check("signed in, not active", true, false, false, true, true);
    EXPECT_EQ(get<QLineEdit>(u"emailField"_s).text(), u"ada@example.com"_s) << "nothing clears the typed address";

    // A default Account scripts an active status, which hides the plan choice and the subscribe
    // button.
    RelayServicePeer::Account active;
    peer.setAccount(active);
    click(u"refreshStatus"_s);
    settle();
    check("signed in, active", false, false, false, true, false);
    EXPECT_EQ(get<QLabel>(u"message"_s).text(), u"Subscription active."_s);

    click(u"signOut"_s);
    settle();
    check("signed out again", true, true, false, false, false);
    EXPECT_EQ(get<QLabel>(u"message"_s).text(), u"Signed out."_s);
}

TEST_F(Panel, TheSendButtonNeedsAnyTypedAddressAndSignInExactlySixCharacters)
{
    make();
    EXPECT_FALSE(get(u"sendCode"_s).isEnabled());
    type(u"emailField"_s, u"  "_s);
    EXPECT_TRUE(get(u"sendCode"_s).isEnabled()) << "blanks count as typed";
    // The leading blanks are trimmed before sending, as the request body shows.
    type(u"emailField"_s, u"  ada@example.com"_s);
    click(u"sendCode"_s);
    settle();
    EXPECT_EQ(peer.accountRequests().last().body, QByteArray(R"({"email":"ada@example.com"})"));

    // The rule is six characters, not six digits: "12345 " with a trailing space enables Sign in,
    // while five or seven characters do not.
    const std::pair<QString, bool> codes[] = {{u"12345"_s, false}, {u"123456"_s, true}, {u"12345 "_s, true},
                                              {u"1234567"_s, false}};
    for (const auto &[code, enabled] : codes) {
        type(u"codeField"_s, code);
        EXPECT_EQ(get(u"signIn"_s).isEnabled(), enabled) << code.toStdString();
    }
}

TEST_F(Panel, ThePlanChoiceListsThePlansOfTheIntervalWithTheirPrice)
{
    make();
    auto &plans = get<QComboBox>(u"planPicker"_s);
    ASSERT_EQ(plans.count(), 2);
    EXPECT_EQ(plans.itemText(0), u"Starter · 300 min/month"_s);
    EXPECT_EQ(plans.itemText(1), u"Pro · 1200 min/month"_s);
    EXPECT_EQ(plans.currentText(), u"Starter · 300 min/month"_s);
    EXPECT_EQ(get<QLabel>(u"price"_s).text(), u"$9.00 / month"_s);
    EXPECT_EQ(get<QLabel>(u"billingNote"_s).text(), u"Billed monthly. Minutes reset every month."_s);
    EXPECT_FALSE(isShown(u"availability"_s));

    // Switching to yearly keeps starter selected, but starter has no yearly entry, so the picker
    // keeps only pro with nothing current and the price hides.
    chooseInterval(1);
    EXPECT_EQ(view->interval(), u"year"_s);
    EXPECT_EQ(view->selectedPlan(), u"starter"_s) << "the plan stays chosen";
    ASSERT_EQ(plans.count(), 1);
    EXPECT_EQ(plans.currentIndex(), -1) << "starter has no yearly price";
    EXPECT_FALSE(isShown(u"price"_s));

    // setCurrentIndex does not emit activated, so the test emits it itself to act as a user's
    // choice.
    plans.setCurrentIndex(0);
    Q_EMIT plans.activated(0);
    EXPECT_EQ(view->selectedPlan(), u"pro"_s);
    EXPECT_EQ(get<QLabel>(u"price"_s).text(), u"$190.00 / year"_s);
    EXPECT_EQ(get<QLabel>(u"billingNote"_s).text(), u"Billed yearly. Minutes reset every month."_s);
}

TEST_F(Panel, SubscribeNeedsAPriceAndOpenPurchasesAndOpensTheCheckout)
{
    RelayServicePeer::Account scripted;
    scripted.status = RelayServicePeer::statusJson(0, false);
    peer.setAccount(scripted);
    make();
    signIn(scripted.status);
    ASSERT_TRUE(isShown(u"subscribe"_s));
    EXPECT_TRUE(get(u"subscribe"_s).isEnabled());
    chooseInterval(1);
    // Yearly starter has no price, which alone disables Subscribe even though purchases are open.
    EXPECT_FALSE(get(u"subscribe"_s).isEnabled()) << "no yearly starter price";
    chooseInterval(0);
    click(u"subscribe"_s);
    settle();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(u"https://checkout.stripe.com/c/pay/cs_test_a1"_s)});
    // The checkout request carries the chosen interval and plan; the opened URL's host is one of
    // the payment hosts given to the account in make.
    EXPECT_EQ(peer.accountRequests().last().body, QByteArray(R"({"interval":"month","plan":"starter"})"));

    click(u"managePlan"_s);
    settle();
    EXPECT_EQ(browser.opened.last(), QUrl(u"https://billing.stripe.com/p/session/test_b2"_s));
    EXPECT_EQ(peer.accountRequests().last().path, QByteArray("/v1/billing/portal"));
}

TEST_F(Panel, ClosedPurchasesShowTheNoticeAndAnEmptyCatalogueOffersToLoadPlans)
{
    RelayServicePeer::Account closed;
    // One monthly plan with checkoutEnabled false: the plan is listed but purchases are closed.
    closed.catalog = R"({"plans":[{"id":"starter","name":"Starter","monthlyMinutes":300,"interval":"month",)"
                     R"("currency":"usd","amount":900}],"checkoutEnabled":false})";
    peer.setAccount(closed);
    make();
    EXPECT_TRUE(isShown(u"availability"_s));
    EXPECT_EQ(get<QLabel>(u"availability"_s).text(),
              u"Subscriptions are not available yet. Your own API key works as usual."_s);
    signIn(RelayServicePeer::statusJson(0, false));
    // signIn replaced the catalogue with the fixture's default, so the closed one is put back.
    peer.setAccount(closed);
    EXPECT_FALSE(get(u"subscribe"_s).isEnabled());

    // View before account, because the view refers to the account.
    view.reset();
    account.reset();
    RelayServicePeer::Account empty;
    empty.catalog = R"({"plans":[],"checkoutEnabled":true})";
    peer.setAccount(empty);
    make();
    EXPECT_TRUE(isShown(u"emptyCatalogue"_s));
    EXPECT_EQ(get<QLabel>(u"emptyCatalogue"_s).text(), u"Load plans to see current prices."_s);
    EXPECT_FALSE(isShown(u"planPicker"_s));
    EXPECT_FALSE(isShown(u"availability"_s));
    // Counting before the click proves that Load plans sends exactly one new request.
    const int before = int(peer.accountRequests().size());
    click(u"loadPlans"_s);
    settle();
    EXPECT_EQ(peer.accountRequests().size(), before + 1);
    EXPECT_EQ(peer.accountRequests().last().path, QByteArray("/v1/config"));
}

struct DateCase
{
    const char *name;
    QByteArray status;
    QString planLine;  // empty: not shown
    bool resetShown;
    QString paidPrefix; // empty: not shown
};

TEST_F(Panel, TheAccountLinesShowPlanBalanceAndDates)
{
    // Two timestamps, paidThrough later than periodEnd, so the expected text shows which one each
    // line used.
    const qint64 periodEnd = 1767225600, paidThrough = 1769904000;
    // Rules traced: a cancelled plan paid only to periodEnd hides the reset line; "pro plus" with
    // "year" reads "Pro Plus · Yearly"; an inactive status hides both date lines, and its unknown
    // "week" interval still reads Monthly.
    const DateCase cases[] = {
        {"renewing", status(true, periodEnd, false, paidThrough), u"Starter · Monthly"_s, true, u"Paid through"_s},
        {"ending with the period", status(true, periodEnd, true, periodEnd), u"Starter · Monthly"_s, false,
         u"Access ends"_s},
        {"ending later", status(true, periodEnd, true, paidThrough, "pro plus", "year"), u"Pro Plus · Yearly"_s, true,
         u"Access ends"_s},
        {"without plan and payment", status(true, periodEnd, false, std::nullopt, nullptr), QString(), true, QString()},
        {"inactive", status(false, periodEnd, false, 0, "STARTER", "week"), u"Starter · Monthly"_s, false, QString()},
    };
    make();
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in afresh and logs out at its end, so no line can keep text from the
        // previous case.
        signIn(c.status);
        EXPECT_EQ(get<QLabel>(u"accountEmail"_s).text(), u"ada@example.com"_s);
        EXPECT_EQ(get<SymbolLabel>(u"remaining"_s).text(), u"2m 5s available"_s);
        EXPECT_EQ(get<SymbolLabel>(u"remaining"_s).symbol(), u"clock"_s);
        EXPECT_EQ(isShown(u"planLine"_s), !c.planLine.isEmpty());
        if (!c.planLine.isEmpty()) {
            EXPECT_EQ(get<QLabel>(u"planLine"_s).text(), c.planLine);
        }
        EXPECT_EQ(isShown(u"resetLine"_s), c.resetShown);
        if (c.resetShown) {
            EXPECT_EQ(get<QLabel>(u"resetLine"_s).text(), u"Minutes reset "_s + SubscriptionView::dateText(periodEnd));
        }
        EXPECT_EQ(isShown(u"paidLine"_s), !c.paidPrefix.isEmpty());
        if (!c.paidPrefix.isEmpty()) {
            // For example, "ending with the period" hides the reset line and expects periodEnd,
            // while "ending later" expects paidThrough.
            const qint64 paid = c.paidPrefix == u"Access ends"_s && !c.resetShown ? periodEnd : paidThrough;
            EXPECT_EQ(get<QLabel>(u"paidLine"_s).text(), c.paidPrefix + u' ' + SubscriptionView::dateText(paid));
        }
        account->logout();
        settle();
    }
}

TEST_F(Panel, TheRelaysTextsAreShownAsTheyAreNeverAsMarkup)
{
    make();
    // Markup goes into both the plan name and the email address, the two texts the relay supplies.
    QByteArray withMarkup = status(true, 1767225600, false, 1769904000, "<img src='/dev/zero'>pro");
    withMarkup.replace("ada@example.com", "<b>ada</b>@example.com");
    signIn(withMarkup);
    EXPECT_EQ(get<QLabel>(u"accountEmail"_s).text(), u"<b>ada</b>@example.com"_s);
    // Compared case-insensitively because the plan name is capitalised before it is shown.
    EXPECT_TRUE(get<QLabel>(u"planLine"_s).text().contains(u"<img src='/dev/zero'>"_s, Qt::CaseInsensitive))
        << get<QLabel>(u"planLine"_s).text().toStdString();
    // Every label with text must use plain text format, so no relay text can be rendered as
    // markup.
    for (const QLabel *label : view->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
}

TEST(SubscriptionViewText, DatesAreTheUsersCalendarDateAndPlanIdentifiersAreCapitalised)
{
    // The old TZ value is kept so it can be restored afterwards, or unset if it was never set.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // tzset makes the C library pick up the new TZ before dateText converts to local time.
    tzset();
    QLocale::setDefault(QLocale(u"de_DE"_s));
    // 2025-06-04 02:00 UTC is still the 3rd in New York.
    EXPECT_EQ(SubscriptionView::dateText(1749002400), u"03.06.25"_s);
    QLocale::setDefault(QLocale(u"en_US"_s));
    EXPECT_EQ(SubscriptionView::dateText(1749002400), u"6/3/25"_s);
    // Locale and zone are restored so later tests format dates as before.
    QLocale::setDefault(QLocale::c());
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();

    EXPECT_EQ(SubscriptionView::capitalised(u"starter"_s), u"Starter"_s);
    // The rest of each word is lowercased, and a hyphen starts a new word, as the next check
    // shows.
    EXPECT_EQ(SubscriptionView::capitalised(u"PRO plus"_s), u"Pro Plus"_s);
    EXPECT_EQ(SubscriptionView::capitalised(u"power-user"_s), u"Power-User"_s);
}

TEST_F(Panel, WhileAnOperationRunsTheWholePanelIsDisabledAndShowsProgress)
{
    make();
    signIn(RelayServicePeer::statusJson(600));
    EXPECT_TRUE(view->isEnabled());
    EXPECT_FALSE(isShown(u"progress"_s));
    // No settle here, so the request is still pending while the disabled state is checked.
    click(u"refreshStatus"_s);
    ASSERT_TRUE(account->loading());
    EXPECT_FALSE(view->isEnabled());
    // Disabling the view disables all its children, Sign out included.
    EXPECT_FALSE(get(u"signOut"_s).isEnabled()) << "every control, Sign out included";
    EXPECT_TRUE(isShown(u"progress"_s));
    settle();
    EXPECT_TRUE(view->isEnabled());
    EXPECT_FALSE(isShown(u"progress"_s));
}

TEST_F(Panel, ShowingThePanelAgainLoadsTheCatalogueAgain)
{
    make();
    // Counts only catalogue requests, so sign-in or status requests don't change the total.
    const auto configRequests = [this] {
        const QList<RelayServicePeer::AccountRequest> requests = peer.accountRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const RelayServicePeer::AccountRequest &r) { return r.path == "/v1/config"; });
    };
    EXPECT_EQ(configRequests(), 1);
    view->hide();
    view->show();
    settle();
    // Hiding and showing again starts a second catalogue load.
    EXPECT_EQ(configRequests(), 2);
}

} // namespace

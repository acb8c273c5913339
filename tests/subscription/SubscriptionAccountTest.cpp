// SubscriptionAccount against the local relay peer over real TLS, with the secret store in memory
// and a browser that only records what it was asked to open.
#include "FakeSecretStore.h"
#include "RecordingUrlOpener.h"
#include "RelayServicePeer.h"
#include "StoredItems.h"
#include "config/ServiceConfiguration.h"
#include "subscription/SubscriptionAccount.h"
#include "TestSupport.h"
#include "ThreadPoolBlockingCalls.h"
#include "StatusTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using platform::SecretStore;

namespace {

// Limit in milliseconds for each wait passed to processEventsUntil, so an operation that never
// ends fails its assertion instead of leaving the test stuck.
constexpr int waitMs = 15000;
// Tokens are kept under this service name, with the account's origin as the second key, so
// storeToken and every check of secrets.item use the peer's base address for that key.
const QString tokenService = StoredItems::subscriptionService;

// Builds the base URL the way the application does, through SubscriptionAccount::configuredURL
// with only serviceURL set; an empty result is passed on unchanged by makeAt.
std::optional<QUrl> configured(const QString &address)
{
    ServiceConfiguration configuration;
    configuration.serviceURL = address;
    return SubscriptionAccount::configuredURL(configuration);
}

// An address on which nothing listens.
QString closedAddress()
{
    // Port 0 lets the system choose a free port, and the server closes it again when it goes out
    // of scope on return, so the https address usually points at a local port that refuses
    // connections, which gives a network failure rather than a refusal from a service.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return u"https://127.0.0.1:%1"_s.arg(server.serverPort());
}

// An invalid body or a non-object document gives an empty object here, which then simply fails the
// equality checks that use it.
QJsonObject jsonOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Each test gets its own relay peer, network session, in-memory secret store, worker pool and
// recording browser; account is declared last, so it is destroyed before the collaborators it was
// given.
class SubscriptionAccountTest : public testing::Test
{
protected:
    // Hands the account the fixture's shared collaborators, the client TLS configuration of the
    // local peers, the only hosts that checkout and openBilling may send the browser to, and the
    // build's application id.
    SubscriptionAccount::Services services()
    {
        return {session, secrets, browser, workers, SpeechServicePeer::clientTls(),
                {u"checkout.stripe.com"_s, u"billing.stripe.com"_s}, ServiceConfiguration::fromBuild().appId};
    }

    // An account on the relay peer.
    void make(bool restoreSession = false, std::optional<QString> initialToken = std::nullopt)
    {
        // Always targets the running relay peer; makeAt lets a test pass another address, or none.
        makeAt(configured(peer.baseURL()), restoreSession, initialToken);
    }

    // make_unique builds the new account before the assignment destroys the old one, so for a
    // moment both exist. With restoreSession the account starts reading the stored token at once;
    // a non-empty initialToken signs it in without touching the store, while an empty one counts
    // as no token.
    void makeAt(std::optional<QUrl> baseURL, bool restoreSession = false, std::optional<QString> initialToken = std::nullopt)
    {
        account = std::make_unique<SubscriptionAccount>(restoreSession, baseURL, services(), initialToken);
    }

    // Waits for the running operation and catalogue load to end.
    void settle()
    {
        // Both flags are checked because the catalogue load runs beside the main operation.
        // ASSERT_TRUE in a void helper only returns from settle, so the calling test goes on after
        // a timed-out wait.
        ASSERT_TRUE(processEventsUntil([this] { return !account->loading() && !account->catalogLoading(); }, waitMs));
    }

    // Same text that configured() was given, which is why it matches the key the account uses in
    // the secret store.
    QString origin() const { return peer.baseURL(); }

    // Stored as UTF-8 bytes under the key the account reads on restore.
    void storeToken(const QString &token) { secrets.setItem(tokenService, origin(), token.toUtf8()); }

    // Signs in with the peer's code; the account then holds the peer's status record.
    void signIn()
    {
        // The peer issues a challenge for this request and accepts the code below; verify with no
        // pending challenge does nothing, so the first settle is required.
        account->requestCode(u"ada@example.com"_s);
        settle();
        account->verify(u"123456"_s);
        settle();
        // Streaming the message shows which step refused the sign-in when the assertion fails.
        ASSERT_TRUE(account->signedIn()) << account->message().toStdString();
    }

    // Scripted before sign-in so that the verify answer carries this status record, and canRecord
    // and the remaining time then come from it.
    void signInWithStatus(const QByteArray &status)
    {
        RelayServicePeer::Account scripted;
        scripted.status = status;
        peer.setAccount(scripted);
        signIn();
    }

    // Renders each request as "METHOD path" in the peer's order of arrival, for comparison with
    // expected lists.
    QList<QByteArray> requestedPaths() const
    {
        QList<QByteArray> paths;
        for (const auto &request : peer.accountRequests())
            paths.append(request.method + ' ' + request.path);
        return paths;
    }

    RelayServicePeer peer;
    // Every request of the account goes through this one manager.
    QNetworkAccessManager session;
    FakeSecretStore secrets;
    // Real workers: some cases hold a secret-store call while the account goes.
    platform::ThreadPoolBlockingCalls workers;
    RecordingUrlOpener browser;
    // Rebuilt by make and makeAt; reset directly in the quitting test.
    std::unique_ptr<SubscriptionAccount> account;
};

// The carried token makes the account signed in without any status record, so it cannot record yet
// and the remaining text falls back to the invitation to choose minutes.
TEST_F(SubscriptionAccountTest, StartsWithTheInitialValues)
{
    make(false, u"carried-token"_s);
    EXPECT_TRUE(account->configured());
    EXPECT_TRUE(account->signedIn());
    EXPECT_FALSE(account->loading());
    EXPECT_FALSE(account->catalogLoading());
    EXPECT_FALSE(account->checkoutEnabled());
    EXPECT_TRUE(account->plans().isEmpty());
    EXPECT_FALSE(account->account().has_value());
    EXPECT_FALSE(account->challenge().has_value());
    EXPECT_EQ(account->message(), QString());
    EXPECT_FALSE(account->canRecord());
    EXPECT_EQ(account->remainingDescription(), u"Choose your monthly minutes"_s);

    // secrets.callCount covers both constructions, so zero shows that neither an initial token nor
    // an empty one makes the account read the store.
    make(false, u""_s);
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(secrets.callCount(), 0);
}

// With no base URL, every operation must stop before the network and before the secret store, even
// with restoreSession set and a token carried.
TEST_F(SubscriptionAccountTest, WithoutBaseAddressNothingIsSent)
{
    ServiceConfiguration configuration; // no relay service configured
    makeAt(SubscriptionAccount::configuredURL(configuration), true, u"carried-token"_s);
    EXPECT_FALSE(account->configured());
    EXPECT_FALSE(account->loading()) << "no restore without a base address";

    account->loadCatalog();
    account->requestCode(u"ada@example.com"_s);
    EXPECT_FALSE(account->refresh(true));
    EXPECT_FALSE(account->openBilling(u"/v1/billing/portal"_s, {}));
    account->logout();
    EXPECT_FALSE(account->loading());
    EXPECT_FALSE(account->catalogLoading());
    EXPECT_EQ(account->message(), QString());

    // Unlike the other operations, which leave the message empty, a refused checkout reports
    // notPurchasable.
    EXPECT_FALSE(account->checkout(u"starter"_s, u"month"_s));
    EXPECT_EQ(account->message(), notPurchasable);

    // The speech request reports its failure through Result; without a base address the reason is
    // subscriptionsNotEnabled, although a token is held.
    const Result<QNetworkRequest> request = account->speechRequest(u"de"_s, QString(), true);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().description(), subscriptionsNotEnabled);

    // One pass of the event loop lets any queued request start, so an empty list means nothing was
    // sent, not merely that it has not been sent yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(peer.accountRequests().isEmpty());
    EXPECT_EQ(secrets.callCount(), 0);
}

TEST_F(SubscriptionAccountTest, CatalogueIsAPlainGetOnTheConfiguredHost)
{
    // With and without a trailing slash, the request path must come out as exactly "/v1/config",
    // with no doubled slash.
    for (const QString &address : {peer.baseURL(), peer.baseURL() + u'/'}) {
        peer.clearRequests();
        makeAt(configured(address));
        QSignalSpy loadingChanges(account.get(), &SubscriptionAccount::catalogLoadingChanged);
        account->loadCatalog();
        EXPECT_TRUE(account->catalogLoading());
        settle();
        // Two changes: on when the load starts, off when it ends.
        EXPECT_EQ(loadingChanges.count(), 2);

        ASSERT_EQ(peer.accountRequests().size(), 1);
        const auto request = peer.accountRequests().first();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/v1/config");
        // No content type, body or authorization: the catalogue is fetched without signing in.
        EXPECT_FALSE(request.contentType.has_value());
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_TRUE(request.authorization.isEmpty());

        EXPECT_TRUE(account->checkoutEnabled());
        ASSERT_EQ(account->plans().size(), 3);
        EXPECT_EQ(account->plans()[0].id, u"starter"_s);
        EXPECT_EQ(account->plans()[2].interval, u"year"_s);
        // Price text as formatted from the peer's default catalogue entry, with currency sign and
        // interval.
        EXPECT_EQ(account->plans()[0].priceDescription(), u"$9.00 / month"_s);
        EXPECT_EQ(account->message(), QString());
    }
}

// The four failures are a plan without "amount", a non-boolean checkoutEnabled, a JSON refusal
// whose text is shown as it stands, and a non-JSON 502 that maps to relayCurrentlyUnavailable.
TEST_F(SubscriptionAccountTest, AFailedCatalogueKeepsTheEarlierOne)
{
    make();
    account->loadCatalog();
    settle();
    ASSERT_EQ(account->plans().size(), 3);

    const QList<HttpResponse> failures{
        {200, "application/json", R"({"plans":[{"id":"starter","name":"Starter","monthlyMinutes":300,"interval":"month","currency":"usd"}],"checkoutEnabled":false})"},
        {200, "application/json", R"({"plans":[],"checkoutEnabled":"no"})"},
        RelayServicePeer::refusal(503, u"Catalogue is being updated."_s),
        {502, "text/html", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
    };
    // Paired by index with the failures above.
    const QStringList messages{u"The service sent a message without \"amount\"."_s,
                               u"The service sent a message whose \"checkoutEnabled\" is not a boolean."_s,
                               u"Catalogue is being updated."_s,
                               relayCurrentlyUnavailable};
    for (qsizetype i = 0; i < failures.size(); ++i) {
        peer.setAnswer("/v1/config", failures[i]);
        QSignalSpy plansChanges(account.get(), &SubscriptionAccount::plansChanged);
        account->loadCatalog();
        settle();
        EXPECT_EQ(account->message(), messages[i]);
        // No plansChanged and checkoutEnabled still true: the first answer is partly valid (one
        // plan, checkout off), yet nothing of it may replace the earlier catalogue.
        EXPECT_EQ(plansChanges.count(), 0);
        EXPECT_EQ(account->plans().size(), 3);
        EXPECT_TRUE(account->checkoutEnabled());
    }
}

// Whitespace around the address and the code must be trimmed before sending, as the request bodies
// checked at the end show.
TEST_F(SubscriptionAccountTest, SignInTrimsAddressAndCodeAndStoresTheToken)
{
    make();
    QSignalSpy canRecordChanges(account.get(), &SubscriptionAccount::canRecordChanged);
    account->requestCode(u"  ada@example.com\n"_s);
    EXPECT_TRUE(account->loading());
    settle();
    // The peer numbers its challenges, so the second request is expected to yield "challenge-2".
    ASSERT_EQ(account->challenge(), std::optional(u"challenge-1"_s));
    EXPECT_EQ(account->message(), codeEmailed);
    EXPECT_FALSE(account->signedIn());

    // A second request replaces the challenge.
    account->requestCode(u"ada@example.com"_s);
    settle();
    ASSERT_EQ(account->challenge(), std::optional(u"challenge-2"_s));

    account->verify(u" \t123456\r\n"_s);
    settle();
    EXPECT_EQ(account->message(), signedIn);
    EXPECT_TRUE(account->signedIn());
    EXPECT_FALSE(account->challenge().has_value());
    ASSERT_TRUE(account->account().has_value());
    EXPECT_EQ(account->account()->email, u"ada@example.com"_s);
    EXPECT_TRUE(account->canRecord());
    // One change only: canRecord goes from false to true when verify installs the status record.
    EXPECT_EQ(canRecordChanges.count(), 1);
    // With the "2m 5s" format used for 125 seconds, this text means the peer's default record
    // holds 1800 seconds.
    EXPECT_EQ(account->remainingDescription(), u"30m 0s available"_s);
    EXPECT_EQ(secrets.item(tokenService, origin()), std::optional(RelayServicePeer::token().toUtf8()));

    const auto requests = peer.accountRequests();
    // Two code requests and one verify; the middle entry is the second code request.
    ASSERT_EQ(requests.size(), 3);
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.contentType, std::optional<QByteArray>("application/json"));
        EXPECT_TRUE(request.authorization.isEmpty()) << "the sign-in calls are not authenticated";
    }
    EXPECT_EQ(requests[0].path, "/v1/auth/request");
    EXPECT_EQ(jsonOf(requests[0].body), QJsonObject({{u"email"_s, u"ada@example.com"_s}}));
    EXPECT_EQ(requests[2].path, "/v1/auth/verify");
    EXPECT_EQ(jsonOf(requests[2].body), QJsonObject({{u"challenge"_s, u"challenge-2"_s}, {u"code"_s, u"123456"_s}}));
}

// With no challenge, verify returns at once: no loading, no request, no message.
TEST_F(SubscriptionAccountTest, VerifyWithoutChallengeDoesNothing)
{
    make();
    account->verify(u"123456"_s);
    EXPECT_FALSE(account->loading());
    QCoreApplication::processEvents();
    EXPECT_TRUE(peer.accountRequests().isEmpty());
    EXPECT_EQ(account->message(), QString());
}

// The verify call carries no token, so its 401 only sets the message; the earlier token, the
// pending challenge and the store are all left alone.
TEST_F(SubscriptionAccountTest, AWrongCodeKeepsChallengeAndSession)
{
    make(false, u"earlier-token"_s);
    account->requestCode(u"ada@example.com"_s);
    settle();
    account->verify(u"654321"_s);
    settle();
    EXPECT_EQ(account->message(), u"That code is not valid. Request a new one."_s);
    EXPECT_EQ(account->challenge(), std::optional(u"challenge-1"_s));
    EXPECT_TRUE(account->signedIn()) << "a 401 on an unauthenticated call leaves the session alone";
    EXPECT_EQ(secrets.callCount(), 0);
}

// The peer refuses the address and its text becomes the message; no challenge is stored.
TEST_F(SubscriptionAccountTest, ARefusedAddressShowsTheServiceText)
{
    make();
    account->requestCode(u"not an address"_s);
    settle();
    EXPECT_EQ(account->message(), u"Enter a valid email address."_s);
    EXPECT_FALSE(account->challenge().has_value());
}

// The token write fails, yet sign-in completes with the token held in memory, and a distinct
// message says it lasts for this run only.
TEST_F(SubscriptionAccountTest, AnUnsavedTokenStillSignsInForTheRun)
{
    make();
    secrets.setWriteStatus(SecretStore::interactionNotAllowed);
    signIn();
    EXPECT_EQ(account->message(), signedInForSession);
    EXPECT_TRUE(account->canRecord());
}

// Remaining text splits seconds into minutes and seconds with division that truncates toward zero,
// so negative parts appear: -30 gives "0m -30s" and -125 gives "-2m -5s". Zero or fewer seconds
// gives minutesUsed, and a record whose second argument is false gives noActiveSubscription even
// with 600 seconds left.
TEST_F(SubscriptionAccountTest, RefreshGetsOrPostsTheStatusAndSetsTheMessage)
{
    make();
    EXPECT_FALSE(account->refresh(false)) << "not signed in";
    signIn();

    struct Case
    {
        QByteArray status;
        QString message;
        QString remaining;
        bool canRecord;
    };
    const Case cases[] = {
        {RelayServicePeer::statusJson(1), subscriptionActive, u"0m 1s available"_s, true},
        {RelayServicePeer::statusJson(125), subscriptionActive, u"2m 5s available"_s, true},
        {RelayServicePeer::statusJson(3600, true, false), subscriptionActive, u"60m 0s available"_s, true},
        {RelayServicePeer::statusJson(0), minutesUsed,
         u"0m 0s available"_s, false},
        {RelayServicePeer::statusJson(-5), minutesUsed,
         u"0m -5s available"_s, false},
        {RelayServicePeer::statusJson(-30), minutesUsed,
         u"0m -30s available"_s, false},
        {RelayServicePeer::statusJson(-125), minutesUsed,
         u"-2m -5s available"_s, false},
        {RelayServicePeer::statusJson(600, false), noActiveSubscription, u"10m 0s available"_s, false},
    };
    // refresh(true) must POST to the refresh path with an empty JSON object; refresh(false) must
    // GET the account with no body and no content type.
    for (const bool sync : {false, true}) {
        for (const Case &expected : cases) {
            RelayServicePeer::Account scripted;
            scripted.status = expected.status;
            peer.setAccount(scripted);
            // Cleared each round so that exactly one request per refresh can be asserted.
            peer.clearRequests();
            ASSERT_TRUE(account->refresh(sync));
            settle();
            // Labels the following failures with the scripted status.
            SCOPED_TRACE(expected.status.toStdString());
            EXPECT_EQ(account->message(), expected.message);
            EXPECT_EQ(account->remainingDescription(), expected.remaining);
            EXPECT_EQ(account->canRecord(), expected.canRecord);

            ASSERT_EQ(peer.accountRequests().size(), 1);
            const auto request = peer.accountRequests().first();
            EXPECT_EQ(request.authorization, "Bearer " + RelayServicePeer::token().toUtf8());
            if (sync) {
                EXPECT_EQ(request.method + ' ' + request.path, "POST /v1/account/refresh");
                EXPECT_EQ(request.body, "{}");
                EXPECT_EQ(request.contentType, std::optional<QByteArray>("application/json"));
            } else {
                EXPECT_EQ(request.method + ' ' + request.path, "GET /v1/account");
                EXPECT_TRUE(request.body.isEmpty());
                EXPECT_FALSE(request.contentType.has_value());
            }
        }
    }
}

// A 401 on a call that carried the token drops the token and the record in memory, emitting each
// change once, but leaves the stored item in the secret store.
TEST_F(SubscriptionAccountTest, A401OnAnAuthenticatedCallEndsTheSessionLocally)
{
    make();
    signIn();
    peer.setAnswer("/v1/account", RelayServicePeer::refusal(401, u"Your session has ended. Please sign in again."_s));
    QSignalSpy signedInChanges(account.get(), &SubscriptionAccount::signedInChanged);
    QSignalSpy accountChanges(account.get(), &SubscriptionAccount::accountChanged);
    ASSERT_TRUE(account->refresh(false));
    settle();
    EXPECT_EQ(account->message(), u"Your session has ended. Please sign in again."_s);
    EXPECT_FALSE(account->signedIn());
    EXPECT_FALSE(account->account().has_value());
    EXPECT_FALSE(account->canRecord());
    EXPECT_EQ(signedInChanges.count(), 1);
    EXPECT_EQ(accountChanges.count(), 1);
    EXPECT_TRUE(secrets.item(tokenService, origin()).has_value()) << "the stale item stays";

    // The token is gone: an authenticated call now stops before the network.
    EXPECT_FALSE(account->refresh(true)) << "not signed in any more";
    peer.clearRequests();
    ASSERT_TRUE(account->openBilling(u"/v1/billing/portal"_s, {}));
    settle();
    EXPECT_EQ(account->message(), signInToUse);
    QCoreApplication::processEvents();
    EXPECT_TRUE(peer.accountRequests().isEmpty());
}

// Refusals other than 401 keep the token and the record unchanged; a 401 ends the session even
// when its body is HTML and its text is generic. The 401 case has to stay last, because afterwards
// refresh returns false and the ASSERT would fail.
TEST_F(SubscriptionAccountTest, OtherRefusalsKeepTheSession)
{
    make();
    signIn();
    const auto before = account->account();
    const QList<std::pair<HttpResponse, QString>> refusals{
        {RelayServicePeer::refusal(403, u"This account is suspended."_s), u"This account is suspended."_s},
        {RelayServicePeer::refusal(500, u"Something broke on our side."_s), u"Something broke on our side."_s},
        {{502, "text/html", "<html><body>Bad gateway</body></html>"}, relayCurrentlyUnavailable},
        {{200, "application/json", R"({"email":"ada@example.com"})"}, u"The service sent a message without \"active\"."_s},
        {{401, "text/html", "<html>401</html>"}, relayCurrentlyUnavailable},
    };
    for (const auto &[response, message] : refusals) {
        peer.setAnswer("/v1/account/refresh", response);
        ASSERT_TRUE(account->refresh(true));
        settle();
        EXPECT_EQ(account->message(), message);
        if (response.status == 401) {
            EXPECT_FALSE(account->signedIn()) << "a 401 ends the session whatever its body";
        } else {
            EXPECT_TRUE(account->signedIn());
            EXPECT_EQ(account->account(), before);
        }
    }
}

// While requestCode runs, every other operation is dropped, not queued; only loadCatalog runs
// beside it, and a second loadCatalog while the first is still running sends nothing more.
TEST_F(SubscriptionAccountTest, OneOperationAtATime)
{
    make();
    account->loadCatalog();
    settle();
    signIn();
    peer.clearRequests();

    account->requestCode(u"ada@example.com"_s);
    ASSERT_TRUE(account->loading());
    // Ignored while the code request runs; no queue.
    account->verify(u"123456"_s);
    EXPECT_FALSE(account->refresh(true));
    EXPECT_FALSE(account->checkout(u"starter"_s, u"month"_s));
    EXPECT_FALSE(account->openBilling(u"/v1/billing/portal"_s, {}));
    account->logout();
    account->requestCode(u"someone@example.com"_s);
    // The catalogue has its own flag.
    account->loadCatalog();
    EXPECT_TRUE(account->catalogLoading());
    account->loadCatalog();
    settle();

    // The code request and the catalogue request run at the same time, so their order of arrival
    // is not fixed.
    QList<QByteArray> paths = requestedPaths(); // in whatever order they arrived
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (QList<QByteArray>{"GET /v1/config", "POST /v1/auth/request"}));
    for (const auto &request : peer.accountRequests()) {
        if (request.path == "/v1/auth/request") {
            // Only the first address was sent; the second requestCode was ignored.
            EXPECT_EQ(jsonOf(request.body).value(u"email"_s).toString(), u"ada@example.com"_s);
        }
    }
    EXPECT_TRUE(account->signedIn());
    // An empty browser confirms that neither checkout nor openBilling got through.
    EXPECT_TRUE(browser.opened.isEmpty());
}

// Checkout needs a loaded catalogue offering the exact plan and interval pair; otherwise it is
// refused locally, with no loading and no request.
TEST_F(SubscriptionAccountTest, CheckoutOpensOnlyOfferedPricesOnPaymentHosts)
{
    make();
    signIn();
    EXPECT_FALSE(account->checkout(u"starter"_s, u"month"_s)) << "no catalogue yet";
    EXPECT_EQ(account->message(), notPurchasable);
    account->loadCatalog();
    settle();

    // "starter" exists only monthly.
    EXPECT_FALSE(account->checkout(u"starter"_s, u"year"_s));
    EXPECT_EQ(account->message(), notPurchasable);
    EXPECT_FALSE(account->loading());
    QCoreApplication::processEvents();
    // Only the sign-in and catalogue requests reached the peer, so the refused checkouts sent
    // nothing.
    EXPECT_EQ(requestedPaths(), (QList<QByteArray>{"POST /v1/auth/request", "POST /v1/auth/verify", "GET /v1/config"}));

    peer.clearRequests();
    ASSERT_TRUE(account->checkout(u"pro"_s, u"year"_s));
    settle();
    EXPECT_EQ(account->message(), finishInBrowser);
    ASSERT_EQ(browser.opened.size(), 1);
    // The browser gets the URL from the peer's checkout answer as it stands.
    EXPECT_EQ(browser.opened[0], QUrl(u"https://checkout.stripe.com/c/pay/cs_test_a1"_s));
    const auto request = peer.accountRequests().first();
    EXPECT_EQ(request.method + ' ' + request.path, "POST /v1/billing/checkout");
    EXPECT_EQ(request.authorization, "Bearer " + RelayServicePeer::token().toUtf8());
    EXPECT_EQ(jsonOf(request.body), QJsonObject({{u"plan"_s, u"pro"_s}, {u"interval"_s, u"year"_s}}));

    ASSERT_TRUE(account->openBilling(u"/v1/billing/portal"_s, {}));
    settle();
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[1], QUrl(u"https://billing.stripe.com/p/session/test_b2"_s));
    // openBilling with empty parameters sends "{}" as its body.
    EXPECT_EQ(peer.accountRequests().last().body, "{}");
}

// With purchases switched off in the catalogue, even an offered plan is refused locally.
TEST_F(SubscriptionAccountTest, CheckoutIsRefusedWhilePurchasesAreOff)
{
    make();
    signIn();
    RelayServicePeer::Account scripted;
    // Copies the peer's default catalogue and changes only the checkout flag.
    scripted.catalog = QByteArray(RelayServicePeer::defaultCatalog()).replace("\"checkoutEnabled\":true", "\"checkoutEnabled\":false");
    peer.setAccount(scripted);
    account->loadCatalog();
    settle();
    ASSERT_FALSE(account->checkoutEnabled());
    EXPECT_FALSE(account->checkout(u"starter"_s, u"month"_s));
    EXPECT_EQ(account->message(), notPurchasable);
}

// A returned page opens only when it is https with a lowercase scheme, its host is one of the
// payment hosts (host case ignored, explicit port 443 allowed) and it has no user info, trailing
// dot, space or empty host.
TEST_F(SubscriptionAccountTest, PaymentAddressesAreCheckedBeforeOpening)
{
    make();
    signIn();
    const QStringList accepted{
        u"https://checkout.stripe.com/c/pay/cs_test#fragment"_s,
        u"https://billing.stripe.com:443/p/session?x=1"_s,
        u"https://CHECKOUT.stripe.com/c/pay"_s, // host names are case-insensitive; the browser goes to the same host
    };
    const QStringList refused{
        u"http://checkout.stripe.com/c/pay"_s,
        u"HTTPS://checkout.stripe.com/c/pay"_s,
        u"https://evil.example.com/c/pay"_s,
        u"https://checkout.stripe.com.evil.example.com/"_s,
        u"https://checkout.stripe.com./c/pay"_s,
        u"https://ada@checkout.stripe.com/c/pay"_s,
        u"https://ada:pw@checkout.stripe.com/c/pay"_s,
        u"https://evil.example.com\\@checkout.stripe.com/"_s,
        u"https:///c/pay"_s,
        u"javascript:alert(1)"_s,
        u"checkout.stripe.com/c/pay"_s,
        u""_s,
        u"https://checkout.stripe.com/ spaced"_s,
    };
    // Each address is served in turn as the portal answer; the accepted list decides what to
    // expect.
    for (const QString &address : accepted + refused) {
        SCOPED_TRACE(address.toStdString());
        const bool shouldOpen = accepted.contains(address);
        peer.setAnswer("/v1/billing/portal", {200, "application/json",
                                              QJsonDocument(QJsonObject{{u"url"_s, address}}).toJson()});
        browser.opened.clear();
        ASSERT_TRUE(account->openBilling(u"/v1/billing/portal"_s, {}));
        settle();
        if (shouldOpen) {
            EXPECT_EQ(account->message(), finishInBrowser);
            ASSERT_EQ(browser.opened.size(), 1);
            // Only https pages reach the browser.
            EXPECT_EQ(browser.opened[0].scheme(), u"https"_s);
        } else {
            EXPECT_EQ(account->message(), insecurePage);
            EXPECT_TRUE(browser.opened.isEmpty());
        }
    }
    // A reply with the page under another key fails parsing, so the message names the missing
    // "url".
    peer.setAnswer("/v1/billing/portal", {200, "application/json", R"({"address":"https://billing.stripe.com/"})"});
    ASSERT_TRUE(account->openBilling(u"/v1/billing/portal"_s, {}));
    settle();
    EXPECT_EQ(account->message(), u"The service sent a message without \"url\"."_s);
}

// Sign-out also clears a pending challenge; it revokes on the server with the token and an empty
// JSON body, then removes the stored item.
TEST_F(SubscriptionAccountTest, SignOutRevokesAndRemovesTheItem)
{
    make();
    signIn();
    account->requestCode(u"ada@example.com"_s);
    settle();
    ASSERT_TRUE(account->challenge().has_value());
    account->logout();
    settle();
    EXPECT_EQ(account->message(), signedOut);
    EXPECT_FALSE(account->signedIn());
    EXPECT_FALSE(account->account().has_value());
    EXPECT_FALSE(account->challenge().has_value());
    EXPECT_FALSE(secrets.item(tokenService, origin()).has_value());
    const auto request = peer.accountRequests().last();
    EXPECT_EQ(request.method + ' ' + request.path, "POST /v1/auth/logout");
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.authorization, "Bearer " + RelayServicePeer::token().toUtf8());

    // With the token gone, a second sign-out starts nothing and ends with signInToUse.
    account->logout();
    EXPECT_FALSE(account->loading());
    settle();
    EXPECT_EQ(account->message(), signInToUse) << "the token is gone";
}

// The item cannot be removed and the server answers ok false, yet the session still ends locally,
// with a message saying the item was kept.
TEST_F(SubscriptionAccountTest, SignOutEndsTheSessionEvenWhenTheItemStays)
{
    make();
    signIn();
    secrets.setRemoveStatus(SecretStore::notAvailable);
    peer.setAnswer("/v1/auth/logout", {200, "application/json", R"({"ok":false})"});
    account->logout();
    settle();
    EXPECT_EQ(account->message(),
              signedOutItemKept);
    EXPECT_FALSE(account->signedIn());
}

// A refusal, or a reply without "ok", keeps the session, the record and the stored item, so
// sign-out ends the session only after a well-formed reply.
TEST_F(SubscriptionAccountTest, AFailedSignOutKeepsTheSession)
{
    make();
    signIn();
    const QList<std::pair<HttpResponse, QString>> failures{
        {RelayServicePeer::refusal(500, u"Try again in a minute."_s), u"Try again in a minute."_s},
        {{200, "application/json", R"({"revoked":true})"}, u"The service sent a message without \"ok\"."_s},
    };
    for (const auto &[response, message] : failures) {
        peer.setAnswer("/v1/auth/logout", response);
        account->logout();
        settle();
        EXPECT_EQ(account->message(), message);
        EXPECT_TRUE(account->signedIn());
        EXPECT_TRUE(account->account().has_value());
        EXPECT_TRUE(secrets.item(tokenService, origin()).has_value());
    }
}

// Restore reads the store without allowing interaction, finds nothing, and ends signed out with no
// message and no request.
TEST_F(SubscriptionAccountTest, RestoreWithoutStoredSessionEndsSignedOut)
{
    make(true);
    EXPECT_TRUE(account->loading());
    settle();
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(account->message(), QString());
    EXPECT_FALSE(secrets.lastReadAllowedInteraction());
    EXPECT_TRUE(peer.accountRequests().isEmpty());
}

// A stored token is restored with a single GET of the account status.
TEST_F(SubscriptionAccountTest, RestoreFetchesTheStatusOfTheStoredSession)
{
    storeToken(RelayServicePeer::token());
    make(true);
    settle();
    EXPECT_TRUE(account->signedIn());
    EXPECT_EQ(account->message(), subscriptionActive);
    EXPECT_TRUE(account->canRecord());
    EXPECT_FALSE(secrets.lastReadAllowedInteraction());
    EXPECT_EQ(requestedPaths(), QList<QByteArray>{"GET /v1/account"});
}

// A network failure keeps the stored token: signed in, but with no record and restoreFailed as the
// message.
TEST_F(SubscriptionAccountTest, RestoreAfterANetworkFailureStaysSignedIn)
{
    const QString address = closedAddress();
    secrets.setItem(tokenService, address, "stored-token");
    makeAt(configured(address), true);
    settle();
    EXPECT_TRUE(account->signedIn());
    EXPECT_FALSE(account->account().has_value());
    EXPECT_EQ(account->message(), restoreFailed);
}

// The peer refuses the unknown token, so the session ends while the item stays in the store.
TEST_F(SubscriptionAccountTest, RestoreOfARevokedSessionSignsOutAndKeepsTheItem)
{
    storeToken(u"revoked-token"_s);
    make(true);
    settle();
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(account->message(), restoreFailed);
    EXPECT_EQ(secrets.item(tokenService, origin()), std::optional<QByteArray>("revoked-token"));
}

// Either read failure, or an item without data, ends signed out with restoreFailed, and no request
// is sent.
TEST_F(SubscriptionAccountTest, RestoreWithAnUnreadableStoreEndsSignedOut)
{
    for (const int status : {int(SecretStore::interactionNotAllowed), int(SecretStore::notAvailable)}) {
        secrets.setReadStatus(status);
        make(true);
        settle();
        EXPECT_FALSE(account->signedIn());
        EXPECT_EQ(account->message(), restoreFailed);
    }
    secrets.setReadStatus(SecretStore::success);
    secrets.setItemWithoutData(tokenService, origin());
    make(true);
    settle();
    EXPECT_EQ(account->message(), restoreFailed);
    EXPECT_TRUE(peer.accountRequests().isEmpty());
}

// Streaming requests use wss on the speech peer's port, with the language in the query, the bearer
// token, a 60000 ms transfer timeout and no content type.
TEST_F(SubscriptionAccountTest, SpeechRequestsCarryLanguageTermsAndToken)
{
    make();
    signIn();

    const Result<QNetworkRequest> streaming = account->speechRequest(u"de"_s, QString(), true);
    ASSERT_TRUE(streaming.ok()) << streaming.error().description().toStdString();
    const QUrl url = streaming.value().url();
    EXPECT_EQ(url.scheme(), u"wss"_s);
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    EXPECT_EQ(url.port(), peer.speech().port());
    EXPECT_EQ(url.path(), u"/v1/stt"_s);
    EXPECT_EQ(url.query(QUrl::FullyEncoded), u"language=de"_s);
    EXPECT_EQ(streaming.value().rawHeader("Authorization"), "Bearer " + RelayServicePeer::token().toUtf8());
    EXPECT_EQ(streaming.value().transferTimeout(), 60000);
    EXPECT_FALSE(streaming.value().hasRawHeader("Content-Type"));

    // 120 terms joined with blank lines; the first is padded and full of reserved URL characters,
    // and the second is 60 characters long.
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(u"term %1"_s.arg(i));
    lines[0] = u"  Café & Crème = 100% + more  "_s;
    lines[1] = QString(60, u'x');
    const Result<QNetworkRequest> oneShot = account->speechRequest(QString(), lines.join(u"\n\n"_s), false);
    ASSERT_TRUE(oneShot.ok());
    const QUrl oneShotURL = oneShot.value().url();
    EXPECT_EQ(oneShotURL.scheme(), u"https"_s);
    EXPECT_EQ(oneShotURL.path(), u"/v1/transcribe"_s);
    // An empty language is still sent, first and with no value, before the terms.
    EXPECT_TRUE(oneShotURL.query(QUrl::FullyEncoded).startsWith(u"language=&keyterm="_s));
    const auto items = QUrlQuery(oneShotURL).queryItems(QUrl::FullyDecoded);
    // One language item plus 100 terms: blank lines are skipped and the list stops at 100, so
    // terms 101 to 120 are dropped. Item 100 is lines[99], which is "term 100", and the
    // 60-character term comes back cut to 50.
    ASSERT_EQ(items.size(), 101);
    EXPECT_EQ(items[0], (std::pair{u"language"_s, QString()}));
    EXPECT_EQ(items[1], (std::pair{u"keyterm"_s, u"Café & Crème = 100% + more"_s}));
    EXPECT_EQ(items[2], (std::pair{u"keyterm"_s, QString(50, u'x')}));
    EXPECT_EQ(items[100], (std::pair{u"keyterm"_s, u"term 100"_s}));
    EXPECT_EQ(oneShot.value().rawHeader("Authorization"), "Bearer " + RelayServicePeer::token().toUtf8());
}

// A signed-out account, or a record with zero, negative or inactive minutes, gets
// noSubscriptionMinutes for both modes, and the error reports isOndrel().
TEST_F(SubscriptionAccountTest, SpeechRequestsNeedMinutes)
{
    make();
    const Result<QNetworkRequest> signedOut = account->speechRequest(u"de"_s, QString(), true);
    ASSERT_FALSE(signedOut.ok());
    EXPECT_EQ(signedOut.error().description(), noSubscriptionMinutes);

    for (const QByteArray &status : {RelayServicePeer::statusJson(0), RelayServicePeer::statusJson(-5),
                                     RelayServicePeer::statusJson(900, false)}) {
        // A fresh account for each status, so no earlier record carries over.
        make();
        signInWithStatus(status);
        EXPECT_FALSE(account->canRecord());
        for (const bool streaming : {true, false}) {
            const Result<QNetworkRequest> request = account->speechRequest(u"de"_s, QString(), streaming);
            ASSERT_FALSE(request.ok());
            EXPECT_TRUE(request.error().isOndrel());
            EXPECT_EQ(request.error().description(), noSubscriptionMinutes);
        }
    }
}

// Sign-in runs two operations, each switching loading on and off; the message changes twice, the
// challenge is set and then cleared, and the remaining text changes once.
TEST_F(SubscriptionAccountTest, EveryChangeIsAnnounced)
{
    make();
    QSignalSpy changes(account.get(), &SubscriptionAccount::changed);
    QSignalSpy messages(account.get(), &SubscriptionAccount::messageChanged);
    QSignalSpy loading(account.get(), &SubscriptionAccount::loadingChanged);
    QSignalSpy challenges(account.get(), &SubscriptionAccount::challengeChanged);
    QSignalSpy remaining(account.get(), &SubscriptionAccount::remainingDescriptionChanged);
    signIn();
    EXPECT_EQ(loading.count(), 4);
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(challenges.count(), 2);
    EXPECT_EQ(remaining.count(), 1);
    // One for each stored property that changed: loading ×4, message ×2, challenge ×2, account, signedIn.
    EXPECT_EQ(changes.count(), 4 + 2 + 2 + 1 + 1);
}

// Quitting never waits for a token call, which may wait on a keyring prompt nobody answers: the
// account ends while the call still runs, and the call's late end reaches nothing.
TEST_F(SubscriptionAccountTest, QuittingMidCallDoesNotWaitForTheTokenCall)
{
    // Each flow starts exactly one secret-store call and holds it on a worker.
    struct Flow
    {
        const char *name;
        std::function<void()> startCall;
    };
    const std::vector<Flow> flows{
        {"start-up restore",
         [this] {
             storeToken(u"stored-token"_s);
             secrets.holdCalls();
             make(true);
         }},
        {"save after signing in",
         [this] {
             make();
             account->requestCode(u"ada@example.com"_s);
             settle();
             secrets.holdCalls();
             account->verify(u"123456"_s);
         }},
        {"delete after signing out",
         [this] {
             make();
             signIn();
             secrets.holdCalls();
             account->logout();
         }},
    };
    for (const Flow &flow : flows) {
        SCOPED_TRACE(flow.name);
        flow.startCall();
        // Waits until the held call has really started on a worker before the account goes.
        ASSERT_TRUE(processEventsUntil([this] { return secrets.callsInProgress() == 1; }, waitMs));
        QPointer<SubscriptionAccount> watched(account.get());
        int changes = 0;
        // Counts any changed signal that might still come from the account after it has been
        // destroyed.
        QObject::connect(account.get(), &SubscriptionAccount::changed, [&changes] { ++changes; });
        // reset must return while the worker still holds the call; the QPointer then shows the
        // object is gone.
        account.reset();
        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(secrets.callsInProgress(), 1) << "the account waited for the call";
        // Lets the held call finish after its account has been destroyed.
        secrets.releaseCalls();
        EXPECT_TRUE(processEventsUntil([this] { return secrets.callsInProgress() == 0; }, waitMs));
        // Delivers any events queued by the finished call before the signal count is checked.
        drainPostedEvents();
        EXPECT_EQ(changes, 0);
    }
}

}

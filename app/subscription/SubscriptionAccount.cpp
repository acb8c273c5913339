/*
 * Holds the subscription account's state (token, signed-in flag, account status, plans, challenge,
 * message and loading flags) and talks to the relay service in JSON over HTTPS. User commands go
 * through perform, which refuses while another command runs, sets the loading flag and turns a
 * failure into the message. Each command builds on request, which adds TLS, the timeout and the
 * bearer token, and on finishRequest, which sorts the reply and ends the session on a 401 before
 * calling back. Keyring reads, saves and deletes run through runBlocking and report back on this
 * object. speechRequest builds transcription requests from the same base address and token.
 */
#include "subscription/SubscriptionAccount.h"

#include "SecretWipe.h"

#include "ObservableProperty.h"
#include "subscription/RelayAddress.h"
#include "STTRequest.h"
#include "subscription/SubscriptionReplies.h"
#include "UrlOpener.h"
#include "config/RequestAuthorization.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace SubscriptionReplies;

namespace {

// Milliseconds for setTransferTimeout: account calls give up after 30 s without progress, and
// speech requests after 60 s.
constexpr int accountRequestTimeout = 30 * 1000;
constexpr int speechRequestTimeout = 60 * 1000;

const QString restoreFailed = u"Couldn’t restore your session. Please sign in again."_s;
const QString notEnabled = u"Subscriptions are not enabled yet."_s;
const QString signInFirst = u"Sign in to use your subscription."_s;
const QString noMinutes = u"No subscription minutes available. Refresh your status or use your own API key."_s;
const QString notPurchasable = u"Subscriptions are not available yet. Load the plans or use your own API key."_s;

// Failures of the connection itself. QNetworkReply also reports most HTTP error statuses as
// errors (400 as a protocol error, 407 as a proxy one); with a status at hand those are answers.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // The range from ConnectionRefusedError to UnknownNetworkError holds the connection-level
    // codes; content errors outside it, such as ContentNotFoundError for a 404, are not counted
    // here, so such a reply keeps its body.
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

QString statusMessage(const SubscriptionStatus &status)
{
    if (!status.active)
        return u"No active paid subscription."_s;
    // An active subscription with zero or fewer seconds left has spent its minutes.
    if (status.remainingSeconds > 0)
        return u"Subscription active."_s;
    return u"You’ve used your minutes. Use your own key or wait for renewal."_s;
}

// Decodes the body of a successful reply as `Record` and hands it on, or the error.
template<typename Record>
std::function<void(Result<QByteArray>)> decodingInto(std::function<void(Result<Record>)> done)
{
    // A failed body passes its error through unchanged, so the callback gets either a decoded
    // record or the first error.
    return [done = std::move(done)](Result<QByteArray> body) {
        if (!body)
            done(body.error());
        else
            done(decode<Record>(body.value()));
    };
}

}

SubscriptionAccount::SubscriptionAccount(bool restoreSession, std::optional<QUrl> baseURL, const Services &services,
                                         std::optional<QString> initialToken, QObject *parent)
    : QObject(parent),
      m_baseURL(std::move(baseURL)),
      m_session(services.session),
      m_tokens(services.secrets, services.appId),
      m_browser(services.browser),
      m_tls(services.tls),
      m_paymentHosts(services.paymentHosts),
      m_secretCalls(services.blockingCalls)
{
    // A token that is handed in counts as signed in only when it is non-empty; without one,
    // restore may still find a token in the keyring.
    if (initialToken) {
        m_token = *initialToken;
        m_signedIn = !m_token.isEmpty();
    }
    // Without a usable base address there is no origin to name the keyring item, so nothing is
    // restored.
    if (restoreSession && m_baseURL)
        restore();
}

std::optional<QUrl> SubscriptionAccount::configuredURL(const ServiceConfiguration &configuration)
{
    return RelayAddress::baseURL(configuration.serviceURL);
}

bool SubscriptionAccount::canRecord() const
{
    // All four must hold: signed in, a known account, an active subscription and seconds left.
    return m_signedIn && m_account && m_account->active && m_account->remainingSeconds > 0;
}

QString SubscriptionAccount::remainingDescription() const
{
    if (!m_account)
        return u"Choose your monthly minutes"_s;
    // Both truncate toward zero, so the seconds keep the sign of the balance.
    const qint64 seconds = m_account->remainingSeconds;
    // 125 seconds gives "2m 5s available", and -65 gives "-1m -5s available".
    return u"%1m %2s available"_s.arg(seconds / 60).arg(seconds % 60);
}

template<typename T>
void SubscriptionAccount::change(T &field, T value, void (SubscriptionAccount::*notify)())
{
    // Each Derived pairs a getter with its change signal and is handed to
    // ObservableProperty::update together with the field; changed() is emitted only when update
    // returns true.
    static constexpr ObservableProperty::Derived<SubscriptionAccount, bool> canRecordValue{
        &SubscriptionAccount::canRecord, &SubscriptionAccount::canRecordChanged};
    static constexpr ObservableProperty::Derived<SubscriptionAccount, QString> remainingValue{
        &SubscriptionAccount::remainingDescription, &SubscriptionAccount::remainingDescriptionChanged};
    if (ObservableProperty::update(*this, field, std::move(value), notify, canRecordValue, remainingValue))
        Q_EMIT changed();
}

QString SubscriptionAccount::origin() const
{
    // The fully encoded base address names the keyring item, so one base address always maps to
    // the same item; the result is empty when nothing is configured.
    return m_baseURL ? m_baseURL->toString(QUrl::FullyEncoded) : QString();
}

void SubscriptionAccount::restore()
{
    setLoading(true);
    // Copied into the worker's lambda so that the blocking call never touches this object's
    // members.
    const SubscriptionTokenStore tokens = m_tokens;
    platform::runBlocking<Result<QString>>(m_secretCalls, [tokens, origin = origin()] { return tokens.read(origin); }, this,
                                     [this](Result<QString> read) {
        if (!read) {
            setMessage(restoreFailed);
            setLoading(false);
            return;
        }
        m_token = read.value();
        setSignedIn(!m_token.isEmpty());
        // An empty token means nothing was saved: the account stays signed out and no account
        // fetch is made.
        if (m_token.isEmpty()) {
            setLoading(false);
            return;
        }
        fetchAccount(false, [this](Result<void> fetched) {
            // Only a 401 has ended the session; otherwise "Refresh status" can try again.
            if (!fetched)
                setMessage(restoreFailed);
            setLoading(false);
        });
    });
}

bool SubscriptionAccount::perform(Operation operation)
{
    // Only one operation runs at a time; false tells the caller that nothing was started.
    if (!configured() || m_loading)
        return false;
    setLoading(true);
    // The QPointer guards the completion: if the account is destroyed before the answer comes,
    // nothing is touched.
    operation([account = QPointer(this)](Result<void> result) {
        if (!account)
            return;
        if (!result)
            account->setMessage(result.error().description());
        account->setLoading(false);
    });
    return true;
}

void SubscriptionAccount::loadCatalog()
{
    // The catalog has its own loading flag, so loading the plans neither blocks nor is blocked by
    // sign-in or refresh.
    if (!configured() || m_catalogLoading)
        return;
    setCatalogLoading(true);
    // Sent as an unauthenticated GET, since there is no body.
    request(u"/v1/config"_s, std::nullopt, false, decodingInto<Catalog>([this](Result<Catalog> catalog) {
        if (catalog) {
            setPlans(catalog.value().plans);
            setCheckoutEnabled(catalog.value().checkoutEnabled);
        } else {
            setMessage(catalog.error().description());
        }
        setCatalogLoading(false);
    }));
}

void SubscriptionAccount::requestCode(const QString &email)
{
    const QString address = email.trimmed();
    // Trimmed before it is sent, so spaces pasted around the address do not change it.
    perform([this, address](Completion finished) {
        request(u"/v1/auth/request"_s, Body{{u"email"_s, address}}, false,
                decodingInto<Challenge>([this, finished](Result<Challenge> reply) {
            if (!reply)
                return finished(reply.error());
            setChallenge(reply.value().challenge);
            setMessage(u"Your sign-in code was emailed to you. It expires in 10 minutes."_s);
            finished({});
        }));
    });
}

void SubscriptionAccount::verify(const QString &code)
{
    // Without a challenge from requestCode there is nothing to verify against, so the call is
    // ignored.
    if (!m_challenge)
        return;
    perform([this, code](Completion finished) {
        const Body body{{u"challenge"_s, *m_challenge}, {u"code"_s, code.trimmed()}};
        request(u"/v1/auth/verify"_s, body, false, decodingInto<Verification>([this, finished](Result<Verification> reply) {
            if (!reply)
                return finished(reply.error());
            // The session is live in memory before the keyring save; a failed save changes only
            // the message, and finished still reports success.
            m_token = reply.value().token;
            setAccount(reply.value().account);
            setSignedIn(true);
            setChallenge(std::nullopt);
            const SubscriptionTokenStore tokens = m_tokens;
            platform::runBlocking<Result<void>>(m_secretCalls, [tokens, token = m_token, origin = origin()] { return tokens.save(token, origin); },
                                          this, [this, finished](Result<void> saved) {
                setMessage(saved ? u"Signed in."_s
                                 : u"Signed in for this session. Your sign-in couldn’t be saved in the keyring."_s);
                finished({});
            });
        }));
    });
}

bool SubscriptionAccount::refresh(bool sync)
{
    if (!m_signedIn || m_loading)
        return false;
    // sync chooses a POST to /v1/account/refresh with an empty body; otherwise a GET to
    // /v1/account.
    return perform([this, sync](Completion finished) { fetchAccount(sync, finished); });
}

void SubscriptionAccount::fetchAccount(bool sync, Completion done)
{
    auto received = decodingInto<SubscriptionStatus>([this, done](Result<SubscriptionStatus> status) {
        if (!status)
            return done(status.error());
        setAccount(status.value());
        setMessage(statusMessage(status.value()));
        done({});
    });
    if (sync)
        request(u"/v1/account/refresh"_s, Body{}, true, std::move(received));
    else
        request(u"/v1/account"_s, std::nullopt, true, std::move(received));
}

bool SubscriptionAccount::checkout(const QString &plan, const QString &interval)
{
    // The plan and interval must match a plan from the loaded catalog; until loadCatalog succeeds
    // the list is empty and every checkout is refused.
    const bool offered = std::any_of(m_plans.cbegin(), m_plans.cend(), [&](const SubscriptionPlan &candidate) {
        return candidate.id == plan && candidate.interval == interval;
    });
    if (!m_checkoutEnabled || !offered) {
        setMessage(notPurchasable);
        return false;
    }
    return openBilling(u"/v1/billing/checkout"_s, Body{{u"plan"_s, plan}, {u"interval"_s, interval}});
}

bool SubscriptionAccount::openBilling(const QString &path, const Body &body)
{
    return perform([this, path, body](Completion finished) {
        request(path, body, true, decodingInto<PaymentPage>([this, finished](Result<PaymentPage> page) {
            if (!page)
                return finished(page.error());
            // The address comes from the server's reply, yet it is opened only when it is an https
            // page on one of the payment hosts.
            if (!isPaymentPage(page.value().url))
                return finished(OndrelError{u"The payment page couldn’t be opened securely."_s});
            m_browser.open(QUrl(page.value().url, QUrl::StrictMode));
            setMessage(u"Finish in your browser, then refresh your subscription status."_s);
            finished({});
        }));
    });
}

bool SubscriptionAccount::isPaymentPage(const QString &address) const
{
    return RelayAddress::isPageOn(address, m_paymentHosts);
}

void SubscriptionAccount::logout()
{
    if (m_loading)
        return;
    perform([this](Completion finished) {
        request(u"/v1/auth/logout"_s, Body{}, true, decodingInto<SignOut>([this, finished](Result<SignOut> reply) {
            if (!reply)
                return finished(reply.error());
            // Local state is cleared only after the server accepts the logout; a failed request
            // leaves the user signed in, except for a 401, which finishRequest has already
            // handled.
            SecretWipe::wipe(m_token);
            setAccount(std::nullopt);
            setSignedIn(false);
            setChallenge(std::nullopt);
            const SubscriptionTokenStore tokens = m_tokens;
            platform::runBlocking<Result<void>>(m_secretCalls, [tokens, origin = origin()] { return tokens.deleteItem(origin); }, this,
                                          [this, finished](Result<void> removed) {
                setMessage(removed ? u"Signed out."_s
                                   : u"Signed out. The old keyring item couldn’t be removed, but it has been revoked on the server."_s);
                finished({});
            });
        }));
    });
}

void SubscriptionAccount::request(const QString &path, const std::optional<Body> &body, bool authenticated, Reply done)
{
    // When nothing is configured, or an authenticated call has no token, the callback runs at once
    // with the error and no request is sent.
    if (!m_baseURL)
        return done(OndrelError{notEnabled});
    QUrl url = *m_baseURL;
    // setPath replaces the base address's own path with the endpoint's path.
    url.setPath(path);
    QNetworkRequest request(url);
    request.setTransferTimeout(accountRequestTimeout);
    request.setSslConfiguration(m_tls.configuration());
    if (authenticated) {
        if (m_token.isEmpty())
            return done(OndrelError{signInFirst});
        setBearerToken(request, m_token);
    }

    QNetworkReply *reply = nullptr;
    if (body) {
        QJsonObject members;
        // The body's members become one flat JSON object; an empty Body posts "{}".
        for (auto member = body->cbegin(); member != body->cend(); ++member)
            members.insert(member.key(), member.value());
        request.setRawHeader("Content-Type", "application/json");
        reply = m_session.post(request, QJsonDocument(members).toJson(QJsonDocument::Compact));
    } else {
        reply = m_session.get(request);
    }
    // The reply belongs to the session; once the account is gone its answer reaches no one.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this, reply, authenticated, done = std::move(done)] {
        finishRequest(reply, authenticated, done);
    });
}

void SubscriptionAccount::finishRequest(QNetworkReply *reply, bool authenticated, const Reply &done)
{
    Response response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is kept whenever an HTTP answer came, even together with an error.
    if (status.isValid())
        response.status = status.toInt();
    // A 404 sets ContentNotFoundError but has a status, so its body is read for outcome to judge;
    // a refused connection has no status and becomes a transport error.
    if (reply->error() != QNetworkReply::NoError && (!response.status || isTransportFailure(reply->error())))
        response.transportError = Error::platform(u"QNetworkReply"_s, reply->error(), reply->errorString());
    else
        response.body = reply->readAll();

    // The server has ended the session: forget it here before anyone hears of the failure.
    if (!response.transportError && response.status == 401 && authenticated)
        endSessionLocally();
    done(outcome(response));
}

void SubscriptionAccount::endSessionLocally()
{
    // Unlike logout, this neither clears the challenge nor removes the keyring item.
    SecretWipe::wipe(m_token);
    setSignedIn(false);
    setAccount(std::nullopt);
}

Result<QNetworkRequest> SubscriptionAccount::speechRequest(const QString &language, const QString &vocabulary,
                                                           bool streaming) const
{
    if (!m_baseURL)
        return OndrelError{notEnabled};
    // Checked before the URL is built, so an account without minutes gets the minutes message.
    if (!canRecord())
        return OndrelError{noMinutes};

    QUrl url = *m_baseURL;
    url.setPath(streaming ? STTRequest::endpointPath() : u"/v1/transcribe"_s);
    // Streaming goes over a WebSocket: https becomes wss, and any other scheme becomes ws.
    if (streaming)
        url.setScheme(m_baseURL->scheme() == u"https"_s ? u"wss"_s : u"ws"_s);
    // The language comes first, then one keyterm pair for each term STTRequest takes from the
    // vocabulary.
    QList<std::pair<QByteArray, QByteArray>> items{{"language"_ba, language.toUtf8()}};
    for (const QString &term : STTRequest::terms(vocabulary))
        items.append({"keyterm"_ba, term.toUtf8()});
    url.setQuery(STTRequest::encodedQuery(items), QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setTransferTimeout(speechRequestTimeout);
    request.setSslConfiguration(m_tls.configuration());
    if (m_token.isEmpty())
        return OndrelError{signInFirst};
    setBearerToken(request, m_token);
    return request;
}

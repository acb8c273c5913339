/*
 * Plays the relay's account and billing endpoints on top of a speech peer. The speech peer serves
 * the stream and upload paths itself and hands every other request to answer. The scripted
 * account, the canned answers, the request log and the sign-in state live in one State behind a
 * mutex. Setters on the test thread and the callback on the peer thread share that State through a
 * shared pointer. answer logs each request, returns a canned answer for its path if one exists,
 * and otherwise walks the sign-in, account and billing rules in order.
 */
#include "RelayServicePeer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

using namespace Qt::StringLiterals;

struct RelayServicePeer::State
{
    mutable std::mutex mutex;
    Account account;
    QHash<QByteArray, HttpResponse> answers;
    QList<AccountRequest> requests;
    QString challenge; // the last one handed out
    // Counts every challenge issued so far, so each new challenge gets a fresh number.
    int challenges = 0;
    // Set by logout and cleared by a successful verify. While it is set, the fixed session token
    // is refused on account paths.
    bool revoked = false;
};

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HttpResponse ok(const QByteArray &body)
{
    return {200, "application/json", body};
}

}

RelayServicePeer::RelayServicePeer() : m_state(std::make_shared<State>())
{
    SpeechServicePeer::Options options;
    options.streamPath = "/v1/stt";
    options.uploadPath = "/v1/transcribe";
    options.uploadFormat = SpeechServicePeer::UploadFormat::raw;
    // The speech endpoints accept only this exact value, which carries the same token that verify
    // hands out.
    options.authorization = "Bearer " + token().toUtf8();
    // Runs on the speech peer's thread; the state is shared under its mutex.
    options.otherRequests = [state = m_state](const HttpRequest &request) { return answer(*state, request); };
    // The callback holds its own reference to State, so the state stays alive for as long as the
    // speech peer can call it.
    m_speech = std::make_unique<SpeechServicePeer>(std::move(options));
}

QString RelayServicePeer::baseURL() const
{
    // port() blocks until the speech peer's thread reports the port.
    return u"https://127.0.0.1:%1"_s.arg(m_speech->port());
}

void RelayServicePeer::setAccount(const Account &account)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->account = account;
}

void RelayServicePeer::setAnswer(const QByteArray &path, const HttpResponse &response)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->answers.insert(path, response);
}

void RelayServicePeer::clearAnswers()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->answers.clear();
}

QList<RelayServicePeer::AccountRequest> RelayServicePeer::accountRequests() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

void RelayServicePeer::clearRequests()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

// Without the optional members, the record has only the seven base members.
QByteArray RelayServicePeer::statusJson(qint64 remainingSeconds, bool active, bool withOptionals)
{
    QJsonObject status{{u"email"_s, u"ada@example.com"_s},
                       {u"active"_s, active},
                       {u"status"_s, active ? u"active"_s : u"canceled"_s},
                       {u"remainingSeconds"_s, remainingSeconds},
                       {u"totalSeconds"_s, 3600},
                       {u"periodEnd"_s, 1767225600},
                       {u"cancelAtPeriodEnd"_s, false}};
    if (withOptionals) {
        status.insert(u"paidThrough"_s, 1769904000);
        status.insert(u"plan"_s, u"starter"_s);
        status.insert(u"billingInterval"_s, u"month"_s);
    }
    return json(status);
}

QByteArray RelayServicePeer::defaultCatalog()
{
    return R"({"plans":[)"
           R"({"id":"starter","name":"Starter","monthlyMinutes":300,"interval":"month","currency":"usd","amount":900},)"
           R"({"id":"pro","name":"Pro","monthlyMinutes":1200,"interval":"month","currency":"usd","amount":1900},)"
           R"({"id":"pro","name":"Pro","monthlyMinutes":1200,"interval":"year","currency":"usd","amount":19000}],)"
           R"("checkoutEnabled":true})";
}

HttpResponse RelayServicePeer::refusal(int status, const QString &error)
{
    return {status, "application/json", json({{u"error"_s, error}})};
}

HttpResponse RelayServicePeer::answer(State &state, const HttpRequest &request)
{
    const std::lock_guard lock(state.mutex);
    // Every request that reaches this point is logged before any decision, including canned and
    // refused ones. The Content-Type is optional so that a missing header can be told apart from
    // an empty one.
    state.requests.append({request.method, request.path(), request.header("Authorization"),
                           request.hasHeader("Content-Type") ? std::optional(request.header("Content-Type")) : std::nullopt,
                           request.body});
    // Canned answers match on the path without its query. They take precedence over every rule
    // below, including the authorization check.
    if (const auto canned = state.answers.constFind(request.path()); canned != state.answers.cend())
        return *canned;

    const Account &account = state.account;
    const QByteArray path = request.path();
    // A body that is not a JSON object gives an empty object, which the empty-body checks below
    // accept.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const bool post = request.method == "POST";
    // This is an exact comparison, so "application/json; charset=utf-8" is not treated as JSON.
    const bool jsonBody = request.header("Content-Type") == "application/json";
    const bool authorised = !state.revoked && request.header("Authorization") == "Bearer " + token().toUtf8();

    if (request.method == "GET" && path == "/v1/config")
        return ok(account.catalog);
    if (post && jsonBody && path == "/v1/auth/request") {
        const QString email = body.value(u"email"_s).toString();
        // The address must contain '@' and have no surrounding whitespace. " a@b" is refused,
        // while "a@b" passes.
        if (!email.contains(u'@') || email != email.trimmed())
            return refusal(400, u"Enter a valid email address."_s);
        // Each request replaces the previous challenge, so only the newest one verifies. The first
        // request gets "challenge-1" and the second gets "challenge-2".
        state.challenge = u"challenge-%1"_s.arg(++state.challenges);
        return ok(json({{u"challenge"_s, state.challenge}}));
    }
    if (post && jsonBody && path == "/v1/auth/verify") {
        if (body.value(u"challenge"_s).toString() != state.challenge || body.value(u"code"_s).toString() != account.code)
            return refusal(401, u"That code is not valid. Request a new one."_s);
        state.revoked = false;
        // If account.status is not a JSON object, the reply's account member is an empty object.
        const QJsonObject status = QJsonDocument::fromJson(account.status).object();
        return ok(json({{u"token"_s, token()}, {u"account"_s, status}}));
    }
    // /v1/config, /v1/auth/request and /v1/auth/verify are outside this set and need no token.
    const bool accountPath = path == "/v1/account" || path.startsWith("/v1/account/") || path.startsWith("/v1/billing/")
        || path == "/v1/auth/logout";
    if (accountPath && !authorised)
        return refusal(401, u"Your session has ended. Please sign in again."_s);
    if (request.method == "GET" && path == "/v1/account")
        return ok(account.status);
    if (post && jsonBody && path == "/v1/account/refresh" && body.isEmpty())
        return ok(account.status);
    // Checkout accepts any JSON body, while refresh, portal and logout require an empty one.
    if (post && jsonBody && path == "/v1/billing/checkout")
        return ok(json({{u"url"_s, account.checkoutURL}}));
    if (post && jsonBody && path == "/v1/billing/portal" && body.isEmpty())
        return ok(json({{u"url"_s, account.portalURL}}));
    if (post && jsonBody && path == "/v1/auth/logout" && body.isEmpty()) {
        state.revoked = true;
        return ok(R"({"ok":true})");
    }
    // A known path used with the wrong method or content type also ends here.
    return refusal(404, u"No such endpoint."_s);
}

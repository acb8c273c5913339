#pragma once

#include "HttpMessage.h"
#include "SpeechServicePeer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A local stand-in for the relay service over TLS on 127.0.0.1: the account endpoints with one
// scripted account, and the speech endpoints of the speech peer ("/v1/stt" and the raw
// "/v1/transcribe"), which accept the account's session token. Records every account request.
// All members may be called from any thread.
class RelayServicePeer
{
public:
    // The account the peer plays. Replies are JSON texts, so a test can also script malformed ones.
    struct Account
    {
        QByteArray catalog = defaultCatalog();
        QByteArray status = statusJson(1800);
        QString code = QStringLiteral("123456");
        QString checkoutURL = QStringLiteral("https://checkout.stripe.com/c/pay/cs_test_a1");
        QString portalURL = QStringLiteral("https://billing.stripe.com/p/session/test_b2");
    };

    struct AccountRequest
    {
        QByteArray method;
        QByteArray path;
        QByteArray authorization;
        std::optional<QByteArray> contentType; // absent when the request had no such header
        QByteArray body;
    };

    RelayServicePeer();
    RelayServicePeer(const RelayServicePeer &) = delete;
    RelayServicePeer &operator=(const RelayServicePeer &) = delete;

    // The session token that a correct code earns; the speech endpoints accept it too.
    static QString token() { return QStringLiteral("relay-session-5f0c2a"); }

    // "https://127.0.0.1:<port>", as a deployment would configure it.
    QString baseURL() const;
    // The speech endpoints, for scripting their behaviour and reading what they received.
    SpeechServicePeer &speech() { return *m_speech; }

    void setAccount(const Account &account);
    // From now on `path` gets `response` instead of the scripted account's answer.
    void setAnswer(const QByteArray &path, const HttpResponse &response);
    void clearAnswers();

    QList<AccountRequest> accountRequests() const;
    void clearRequests();

    // A status record with the given balance; `active` and the optional members as named.
    static QByteArray statusJson(qint64 remainingSeconds, bool active = true, bool withOptionals = true);
    // Starter and Pro monthly, Pro yearly; checkout enabled.
    static QByteArray defaultCatalog();
    static HttpResponse refusal(int status, const QString &error);

private:
    struct State;

    static HttpResponse answer(State &state, const HttpRequest &request);

    std::shared_ptr<State> m_state;
    std::unique_ptr<SpeechServicePeer> m_speech;
};

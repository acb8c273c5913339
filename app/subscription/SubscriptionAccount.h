#pragma once

#include "Result.h"
#include "config/ServiceConfiguration.h"
#include "BlockingCalls.h"
#include "TlsTrust.h"
#include "subscription/SubscriptionPlan.h"
#include "subscription/SubscriptionStatus.h"
#include "subscription/SubscriptionTokenStore.h"

#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {
class SecretStore;
class UrlOpener;
}

// The client of the relay service and the one object that knows whether the user is signed in
// to it: sign-in by an e-mailed code, the session token in memory and in the secret store, the
// plan catalogue, the account status, the payment pages and the authorised speech requests.
// Lives on the GUI thread; network waits and secret-store calls never block it.
class SubscriptionAccount : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checkoutEnabled READ checkoutEnabled NOTIFY checkoutEnabledChanged)
    Q_PROPERTY(QList<SubscriptionPlan> plans READ plans NOTIFY plansChanged)
    Q_PROPERTY(bool catalogLoading READ catalogLoading NOTIFY catalogLoadingChanged)
    Q_PROPERTY(std::optional<SubscriptionStatus> account READ account NOTIFY accountChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(std::optional<QString> challenge READ challenge NOTIFY challengeChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool configured READ configured CONSTANT)
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY canRecordChanged)
    Q_PROPERTY(QString remainingDescription READ remainingDescription NOTIFY remainingDescriptionChanged)

public:
    // What the account works with. Every reference must outlive the account; the secret store
    // must also outlive the account's calls still running in the background, which its
    // destruction does not wait for (their answers go with the account).
    struct Services
    {
        QNetworkAccessManager &session; // carries every account request
        platform::SecretStore &secrets;
        platform::UrlOpener &browser;
        platform::BlockingCalls &blockingCalls; // runs the secret-store calls
        platform::TlsTrust tls;
        QStringList paymentHosts; // the only hosts a payment page may be opened on
        QString appId;            // names the token's secret-store item
    };

    using Body = QMap<QString, QString>;
    using Completion = std::function<void(Result<void>)>;
    // One account operation; it calls `finished` exactly once.
    using Operation = std::function<void(Completion finished)>;

    // With `restoreSession` and a base address, the stored session is read back in the
    // background and its status fetched; `loading` stays true meanwhile.
    SubscriptionAccount(bool restoreSession, std::optional<QUrl> baseURL, const Services &services,
                        std::optional<QString> initialToken = std::nullopt, QObject *parent = nullptr);

    // The relay service's base address from the configuration, when it passes
    // RelayAddress::baseURL.
    static std::optional<QUrl> configuredURL(const ServiceConfiguration &configuration);

    bool checkoutEnabled() const { return m_checkoutEnabled; }
    QList<SubscriptionPlan> plans() const { return m_plans; }
    bool catalogLoading() const { return m_catalogLoading; }
    std::optional<SubscriptionStatus> account() const { return m_account; }
    bool loading() const { return m_loading; }
    bool signedIn() const { return m_signedIn; }
    std::optional<QString> challenge() const { return m_challenge; }
    QString message() const { return m_message; }
    std::optional<QUrl> baseURL() const { return m_baseURL; }

    bool configured() const { return m_baseURL.has_value(); }
    // Signed in, with a status that is active and has seconds left.
    bool canRecord() const;
    QString remainingDescription() const;

    void loadCatalog();
    void requestCode(const QString &email);
    void verify(const QString &code);
    // Each answers whether it started an operation.
    bool refresh(bool sync);
    bool checkout(const QString &plan, const QString &interval);
    bool openBilling(const QString &path, const Body &body);
    void logout();

    // The authorised request for the streaming endpoint ("wss", "/v1/stt") or the one-shot
    // endpoint ("/v1/transcribe"); the caller adds method and body.
    Result<QNetworkRequest> speechRequest(const QString &language, const QString &vocabulary, bool streaming) const;

Q_SIGNALS:
    void checkoutEnabledChanged();
    void plansChanged();
    void catalogLoadingChanged();
    void accountChanged();
    void loadingChanged();
    void signedInChanged();
    void challengeChanged();
    void messageChanged();
    void canRecordChanged();
    void remainingDescriptionChanged();
    // After every change of any property above.
    void changed();

private:
    using Reply = std::function<void(Result<QByteArray>)>;

    bool perform(Operation operation);
    void restore();
    void fetchAccount(bool sync, Completion done);
    void request(const QString &path, const std::optional<Body> &body, bool authenticated, Reply done);
    void finishRequest(QNetworkReply *reply, bool authenticated, const Reply &done);
    void endSessionLocally();
    QString origin() const;
    bool isPaymentPage(const QString &address) const;

    // Sets a property through the one property helper, with the derived values that moved with
    // it, and announces it as a change of the account.
    template<typename T>
    void change(T &field, T value, void (SubscriptionAccount::*notify)());

    void setCheckoutEnabled(bool value) { change(m_checkoutEnabled, value, &SubscriptionAccount::checkoutEnabledChanged); }
    void setPlans(QList<SubscriptionPlan> value) { change(m_plans, std::move(value), &SubscriptionAccount::plansChanged); }
    void setCatalogLoading(bool value) { change(m_catalogLoading, value, &SubscriptionAccount::catalogLoadingChanged); }
    void setAccount(std::optional<SubscriptionStatus> value) { change(m_account, std::move(value), &SubscriptionAccount::accountChanged); }
    void setLoading(bool value) { change(m_loading, value, &SubscriptionAccount::loadingChanged); }
    void setSignedIn(bool value) { change(m_signedIn, value, &SubscriptionAccount::signedInChanged); }
    void setChallenge(std::optional<QString> value) { change(m_challenge, std::move(value), &SubscriptionAccount::challengeChanged); }
    void setMessage(QString value) { change(m_message, std::move(value), &SubscriptionAccount::messageChanged); }

    bool m_checkoutEnabled = false;
    QList<SubscriptionPlan> m_plans;
    bool m_catalogLoading = false;
    std::optional<SubscriptionStatus> m_account;
    bool m_loading = false;
    bool m_signedIn = false;
    std::optional<QString> m_challenge;
    QString m_message;
    const std::optional<QUrl> m_baseURL;
    QString m_token;
    QNetworkAccessManager &m_session;
    const SubscriptionTokenStore m_tokens;
    platform::UrlOpener &m_browser;
    const platform::TlsTrust m_tls;
    const QStringList m_paymentHosts;
    platform::BlockingCalls &m_secretCalls;
};

// The relay service's records, the reading of its answers, the configured base address and the
// price texts: everything of the subscription client that needs no network.
#include "config/ServiceConfiguration.h"
#include "subscription/SubscriptionAccount.h"
#include "subscription/SubscriptionReplies.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <limits>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace SubscriptionReplies;

namespace {

// ---- base address ----

struct Address
{
    const char *text;
    bool accepted;
};

class ConfiguredURL : public testing::TestWithParam<Address>
{
};

TEST_P(ConfiguredURL, AcceptsOnlyPlainHttpsAddresses)
{
    ServiceConfiguration configuration;
    configuration.serviceURL = QString::fromUtf8(GetParam().text);
    const std::optional<QUrl> url = SubscriptionAccount::configuredURL(configuration);
    EXPECT_EQ(url.has_value(), GetParam().accepted) << GetParam().text;
    if (url) {
        EXPECT_EQ(url->scheme(), u"https"_s);
        EXPECT_FALSE(url->host().isEmpty());
        // The origin that names the keyring item reads back as the same host and port.
        const QString origin = url->toString(QUrl::FullyEncoded);
        EXPECT_FALSE(origin.contains(u'@')) << GetParam().text;
        const QUrl readBack(origin, QUrl::StrictMode);
        EXPECT_EQ(readBack.host(), url->host()) << GetParam().text;
        EXPECT_EQ(readBack.port(), url->port()) << GetParam().text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Subscription, ConfiguredURL,
    testing::Values(Address{"https://relay.example.com", true}, Address{"https://relay.example.com/", true},
                    Address{"https://relay.example.com:8443", true}, Address{"https://relay.example.com:8443/", true},
                    Address{"https://127.0.0.1:4443", true}, Address{"", false},
                    Address{"http://relay.example.com", false}, Address{"HTTPS://relay.example.com", false},
                    Address{"wss://relay.example.com", false}, Address{"https://relay.example.com/api", false},
                    Address{"https://relay.example.com//", false}, Address{"https://relay.example.com?x=1", false},
                    Address{"https://relay.example.com/?", false}, Address{"https://relay.example.com#top", false},
                    Address{"https://relay.example.com/#", false}, Address{"https://ada@relay.example.com", false},
                    Address{"https://ada:secret@relay.example.com", false},
                    Address{"https://:secret@relay.example.com", false}, Address{"https:relay.example.com", false},
                    Address{"https:///v1", false}, Address{"relay.example.com", false},
                    Address{" https://relay.example.com", false}, Address{"https://relay example.com", false},
                    Address{"https://relay.example.com:99999", false}, Address{"https://@relay.example.com", false},
                    Address{"https://:@relay.example.com", false}, Address{"https://relay.example.com:0", false},
                    Address{"https://relay.example.com:00", false}, Address{"https://[::1]:4443", true},
                    Address{"https://[fe80::1%25eth0]:4443", true}, Address{"https://[fe80::1%25%C3%A9]", false},
                    Address{"https://[fe80::1%25\xC3\xA9]", false}, Address{"https://[fe80::1%25%20]", false},
                    Address{"https://[fe80::1%25%7F]", false},
                    // A zone id that holds "]" or ":" ends the host early when the origin is read back.
                    Address{"https://[f::1%254h]:03]:", false}, Address{"https://[fe80::1%25a]b]", false},
                    Address{"https://[fe80::1%25a%3A1]", false}, Address{"https://[fe80::1%25en-0.a_b~c]:4443", true}));

// ---- records ----

constexpr const char *completeStatus =
    R"({"email":"ada@example.com","active":true,"status":"active","remainingSeconds":125,"totalSeconds":3600,)"
    R"("periodEnd":1767225600,"cancelAtPeriodEnd":false,"paidThrough":1769904000,"plan":"starter","billingInterval":"year"})";

TEST(SubscriptionStatusDecoding, ReadsEveryMember)
{
    const Result<SubscriptionStatus> status = decode<SubscriptionStatus>(completeStatus);
    ASSERT_TRUE(status.ok()) << status.error().description().toStdString();
    const SubscriptionStatus &value = status.value();
    EXPECT_EQ(value.email, u"ada@example.com"_s);
    EXPECT_TRUE(value.active);
    EXPECT_EQ(value.status, u"active"_s);
    EXPECT_EQ(value.remainingSeconds, 125);
    EXPECT_EQ(value.totalSeconds, 3600);
    EXPECT_EQ(value.periodEnd, 1767225600);
    EXPECT_FALSE(value.cancelAtPeriodEnd);
    EXPECT_EQ(value.paidThrough, std::optional<qint64>(1769904000));
    EXPECT_EQ(value.plan, std::optional(u"starter"_s));
    EXPECT_EQ(value.billingInterval, std::optional(u"year"_s));
}

TEST(SubscriptionStatusDecoding, OptionalMembersMayBeAbsentOrNull)
{
    for (const char *json :
         {R"({"email":"a@b.c","active":false,"status":"none","remainingSeconds":-5,"totalSeconds":0,"periodEnd":0,"cancelAtPeriodEnd":true})",
          R"({"email":"a@b.c","active":false,"status":"none","remainingSeconds":-5,"totalSeconds":0,"periodEnd":0,"cancelAtPeriodEnd":true,)"
          R"("paidThrough":null,"plan":null,"billingInterval":null,"unknown":[1,2]})"}) {
        const Result<SubscriptionStatus> status = decode<SubscriptionStatus>(json);
        ASSERT_TRUE(status.ok()) << json << ": " << status.error().description().toStdString();
        EXPECT_EQ(status.value().remainingSeconds, -5);
        EXPECT_TRUE(status.value().cancelAtPeriodEnd);
        EXPECT_FALSE(status.value().paidThrough.has_value());
        EXPECT_FALSE(status.value().plan.has_value());
        EXPECT_FALSE(status.value().billingInterval.has_value());
    }
}

// Each variation of the complete record must fail as a whole, naming the member.
struct Variation
{
    const char *member;
    const char *value; // nullptr: the member is left out
    int code;
};

class StatusVariation : public testing::TestWithParam<Variation>
{
};

QByteArray withMember(const char *json, const char *member, const char *value)
{
    QJsonObject object = QJsonDocument::fromJson(json).object();
    object.remove(QString::fromUtf8(member));
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (value)
        text.insert(1, '"' + QByteArray(member) + "\":" + value + ',');
    return text;
}

TEST_P(StatusVariation, FailsTheWholeRecord)
{
    const Variation &variation = GetParam();
    const QByteArray json = withMember(completeStatus, variation.member, variation.value);
    const Result<SubscriptionStatus> status = decode<SubscriptionStatus>(json);
    ASSERT_FALSE(status.ok()) << json.toStdString();
    EXPECT_EQ(status.error().kind(), Error::Kind::platform);
    EXPECT_EQ(status.error().domain(), u"SubscriptionDecoding"_s);
    EXPECT_EQ(status.error().code(), variation.code) << json.toStdString();
    EXPECT_TRUE(status.error().description().contains(QString::fromUtf8(variation.member)))
        << status.error().description().toStdString();
}

constexpr int missingKey = JsonObjectReader::missingKey, wrongType = JsonObjectReader::wrongType;

INSTANTIATE_TEST_SUITE_P(
    Subscription, StatusVariation,
    testing::Values(Variation{"email", nullptr, missingKey}, Variation{"email", "null", missingKey},
                    Variation{"email", "7", wrongType}, Variation{"active", nullptr, missingKey},
                    Variation{"active", "\"true\"", wrongType}, Variation{"active", "1", wrongType},
                    Variation{"status", nullptr, missingKey}, Variation{"remainingSeconds", nullptr, missingKey},
                    Variation{"remainingSeconds", "\"60\"", wrongType}, Variation{"remainingSeconds", "1.5", wrongType},
                    Variation{"remainingSeconds", "1e30", wrongType}, Variation{"totalSeconds", nullptr, missingKey},
                    Variation{"periodEnd", nullptr, missingKey}, Variation{"periodEnd", "true", wrongType},
                    Variation{"cancelAtPeriodEnd", nullptr, missingKey},
                    Variation{"cancelAtPeriodEnd", "\"no\"", wrongType}, Variation{"paidThrough", "\"soon\"", wrongType},
                    Variation{"plan", "42", wrongType}, Variation{"billingInterval", "[\"year\"]", wrongType}));

TEST(SubscriptionStatusDecoding, WholeNumbersSpanTheSigned64BitRange)
{
    const QByteArray json = withMember(completeStatus, "remainingSeconds", "-9223372036854775808");
    const Result<SubscriptionStatus> lowest = decode<SubscriptionStatus>(
        withMember(json, "totalSeconds", "9223372036854775807"));
    ASSERT_TRUE(lowest.ok()) << lowest.error().description().toStdString();
    EXPECT_EQ(lowest.value().remainingSeconds, std::numeric_limits<qint64>::min());
    EXPECT_EQ(lowest.value().totalSeconds, std::numeric_limits<qint64>::max());
}

TEST(SubscriptionReplyDecoding, GarbageFailsCleanly)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("<html>502</html>"), QByteArray("[1,2]"),
                                    QByteArray("{\"email\":\"\xff\xfe\"}"), QByteArray(100000, '['),
                                    QByteArray("{\"plans\":[") + QByteArray(5000, '{')}) {
        EXPECT_FALSE(decode<SubscriptionStatus>(bytes).ok());
        EXPECT_FALSE(decode<Catalog>(bytes).ok());
    }
}

TEST(SubscriptionReplyDecoding, CatalogueKeepsTheServiceOrder)
{
    const Result<Catalog> catalog = decode<Catalog>(
        R"({"checkoutEnabled":true,"plans":[)"
        R"({"id":"pro","name":"Pro","monthlyMinutes":1200,"interval":"year","currency":"usd","amount":19000},)"
        R"({"id":"starter","name":"Starter","monthlyMinutes":300,"interval":"month","currency":"EUR","amount":900,"extra":1}]})");
    ASSERT_TRUE(catalog.ok()) << catalog.error().description().toStdString();
    EXPECT_TRUE(catalog.value().checkoutEnabled);
    ASSERT_EQ(catalog.value().plans.size(), 2);
    const SubscriptionPlan expected{u"starter"_s, u"Starter"_s, 300, u"month"_s, u"EUR"_s, 900};
    EXPECT_EQ(catalog.value().plans[0].id, u"pro"_s);
    EXPECT_EQ(catalog.value().plans[1], expected);
}

TEST(SubscriptionReplyDecoding, OneFaultyPlanFailsTheWholeCatalogue)
{
    for (const char *json :
         {R"({"checkoutEnabled":true,"plans":[{"id":"a","name":"A","monthlyMinutes":1,"interval":"month","currency":"usd","amount":1},)"
          R"({"id":"b","name":"B","monthlyMinutes":1,"interval":"month","currency":"usd"}]})",
          R"({"checkoutEnabled":true,"plans":[{"id":"a","name":"A","monthlyMinutes":1,"interval":"month","currency":"usd","amount":1},3]})",
          R"({"checkoutEnabled":true,"plans":{"id":"a"}})", R"({"checkoutEnabled":true})",
          R"({"plans":[]})", R"({"plans":[],"checkoutEnabled":"yes"})"}) {
        EXPECT_FALSE(decode<Catalog>(json).ok()) << json;
    }
    EXPECT_TRUE(decode<Catalog>(R"({"plans":[],"checkoutEnabled":false})").ok());
}

TEST(SubscriptionReplyDecoding, EveryListedMemberIsRequired)
{
    EXPECT_FALSE(decode<SignOut>(R"({})").ok());
    EXPECT_FALSE(decode<SignOut>(R"({"ok":"yes"})").ok());
    ASSERT_TRUE(decode<SignOut>(R"({"ok":false})").ok());
    EXPECT_FALSE(decode<Challenge>(R"({"challenge":null})").ok());
    EXPECT_EQ(decode<Challenge>(R"({"challenge":"c-1","x":1})").value().challenge, u"c-1"_s);
    EXPECT_FALSE(decode<PaymentPage>(R"({"link":"https://checkout.stripe.com"})").ok());
    EXPECT_FALSE(decode<Verification>(R"({"token":"t"})").ok());
    EXPECT_FALSE(decode<Verification>(QByteArray(R"({"token":"t","account":)") + "{\"email\":\"a\"}}").ok());
    const Result<Verification> verified = decode<Verification>(QByteArray(R"({"token":"t","account":)") + completeStatus + '}');
    ASSERT_TRUE(verified.ok()) << verified.error().description().toStdString();
    EXPECT_EQ(verified.value().token, u"t"_s);
    EXPECT_EQ(verified.value().account.remainingSeconds, 125);
}

// ---- one answer of the service ----

struct Answer
{
    std::optional<int> status;
    QByteArray body;
    std::optional<QString> failure; // absent: the body is handed on
};

TEST(SubscriptionReplyOutcome, StatusAndBodyDecideTheResult)
{
    const QString unavailable = u"The subscription service is unavailable."_s;
    const QString currently = u"The subscription service is currently unavailable."_s;
    const Answer answers[] = {
        {200, R"({"challenge":"x"})", std::nullopt},
        {204, "", std::nullopt},
        {299, "not even json", std::nullopt},
        {std::nullopt, R"({"error":"ignored"})", unavailable},
        {400, R"({"error":"Enter a valid email address."})", u"Enter a valid email address."_s},
        {401, R"({"error":"Your session has ended."})", u"Your session has ended."_s},
        {403, R"({"error":"  spaced text stays  "})", u"  spaced text stays  "_s},
        {500, R"({"error":"Boom.","detail":1})", u"Boom."_s},
        {502, "<html><body>Bad gateway</body></html>", currently},
        {503, "", currently},
        {404, R"({"message":"not the error member"})", currently},
        {409, R"({"error":7})", currently},
        {301, R"(["error"])", currently},
        {199, R"({"error":"one below the range"})", u"one below the range"_s},
        {300, R"({"error":"one above the range"})", u"one above the range"_s},
    };
    for (const Answer &answer : answers) {
        const Result<QByteArray> result = outcome({std::nullopt, answer.status, answer.body});
        SCOPED_TRACE(answer.body.toStdString());
        if (!answer.failure) {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value(), answer.body);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(result.error().isOndrel());
            EXPECT_EQ(result.error().description(), *answer.failure);
        }
    }
}

TEST(SubscriptionReplyOutcome, TransportErrorsPassThroughUnchanged)
{
    const Error timeout = Error::platform(u"QNetworkReply"_s, 4, u"Operation canceled"_s);
    const Result<QByteArray> result = outcome({timeout, std::nullopt, QByteArray()});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), timeout);
}

// ---- prices ----

struct Price
{
    qint64 amount;
    const char *currency;
    const char *interval;
    QString text;
};

TEST(SubscriptionPlanPrice, UsesTheUnitedStatesConventionsWhateverTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Price prices[] = {
        {900, "usd", "month", u"$9.00 / month"_s},
        {9000, "USD", "year", u"$90.00 / year"_s},
        {1900, "eur", "month", u"€19.00 / month"_s},
        {1999, "gbp", "Year", u"£19.99 / month"_s},
        {0, "usd", "", u"$0.00 / month"_s},
        {5, "usd", "week", u"$0.05 / month"_s},
        {123456789, "usd", "year", u"$1,234,567.89 / year"_s},
        {-250, "usd", "month", u"-$2.50 / month"_s},
        {1900, "cad", "month", u"CA$19.00 / month"_s},
        {1900, "chf", "month", u"CHF\u00A019.00 / month"_s},
        // Always hundredths, then the currency's own decimals.
        {90000, "jpy", "month", u"¥900 / month"_s},
        {950, "JPY", "month", u"¥10 / month"_s},
        {1900, "kwd", "month", u"KWD\u00A019.000 / month"_s},
        {std::numeric_limits<qint64>::max(), "usd", "year", u"$92,233,720,368,547,758.07 / year"_s},
        {std::numeric_limits<qint64>::min(), "usd", "year", u"-$92,233,720,368,547,758.08 / year"_s},
        {900, "", "month", u"9.00 / month"_s},
        {900, "dollars", "month", u"DOLLARS\u00A09.00 / month"_s},
    };
    for (const Price &price : prices) {
        const SubscriptionPlan plan{u"p"_s, u"P"_s, 1, QString::fromUtf8(price.interval), QString::fromUtf8(price.currency), price.amount};
        EXPECT_EQ(plan.priceDescription(), price.text) << price.amount << ' ' << price.currency;
    }
    QLocale::setDefault(previous);
}

}

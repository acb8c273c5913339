// The session token in the real Secret Service of scripts/test.sh (a private GNOME Keyring), on its
// own and through a whole sign-in, restore and sign-out against the relay peer.
#include "RecordingUrlOpener.h"
#include "RelayServicePeer.h"
#include "config/ServiceConfiguration.h"
#include "subscription/SubscriptionAccount.h"
#include "subscription/SubscriptionTokenStore.h"
#include "KeyringTest.h"
#include "TestSupport.h"
#include "ThreadPoolBlockingCalls.h"
#include "StatusTexts.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {

// The two origins differ only by port, so the tests show that items are kept per full origin, port
// included.
const QString itemService = StoredItems::subscriptionService;
const QString firstOrigin = u"https://relay.example.com"_s;
const QString secondOrigin = u"https://relay.example.com:8443"_s;

class SubscriptionTokenStoreTest : public KeyringTest
{
protected:
    // Both deletions run before the results are combined, so a failure on the first origin does
    // not skip the second. The result is true only when both succeed.
    bool removeItems() override
    {
        const bool first = tokens.deleteItem(firstOrigin).ok();
        const bool second = tokens.deleteItem(secondOrigin).ok();
        return first && second;
    }

    // An absent item reads as an empty string here, as the first test expects before anything is
    // saved.
    QString readText(const QString &origin) const { return textOf(tokens.read(origin)); }

    // Built on the fixture's store with the build's appId, the same appId the account test below
    // hands to SubscriptionAccount.
    SubscriptionTokenStore tokens{store, ServiceConfiguration::fromBuild().appId};
};

// Saving to an origin that already has a token replaces it rather than adding a second item: one
// label remains under firstOrigin. Deleting one origin leaves the other untouched, and deleting
// again still reports success.
TEST_F(SubscriptionTokenStoreTest, OneItemPerOrigin)
{
    EXPECT_EQ(readText(firstOrigin), QString());
    ASSERT_TRUE(tokens.save(u"first-token"_s, firstOrigin).ok());
    ASSERT_TRUE(tokens.save(u"second-token"_s, secondOrigin).ok());
    ASSERT_TRUE(tokens.save(u"first-token-renewed"_s, firstOrigin).ok());

    EXPECT_EQ(readText(firstOrigin), u"first-token-renewed"_s);
    EXPECT_EQ(readText(secondOrigin), u"second-token"_s);
    EXPECT_EQ(TestKeyring::itemLabels(itemService, firstOrigin), QStringList{u"Voxtrel subscription sign-in"_s});

    ASSERT_TRUE(tokens.deleteItem(firstOrigin).ok());
    EXPECT_EQ(readText(firstOrigin), QString());
    EXPECT_EQ(readText(secondOrigin), u"second-token"_s);
    EXPECT_TRUE(tokens.deleteItem(firstOrigin).ok()) << "removing a missing item succeeds";
    EXPECT_TRUE(TestKeyring::itemLabels(itemService, firstOrigin).isEmpty());
}

// Both reads happen while the collection is locked. If the first read had prompted an unlock, the
// second would succeed, which is what the assertion on `again` catches. The unlock runs before any
// ASSERT, so an early return cannot leave the collection locked for later tests.
TEST_F(SubscriptionTokenStoreTest, ALockedKeyringIsNeverUnlockedForARead)
{
    ASSERT_TRUE(tokens.save(u"locked-token"_s, firstOrigin).ok());
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());
    const Result<QString> read = tokens.read(firstOrigin);
    const Result<QString> again = tokens.read(firstOrigin);
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(), signInUnreadable);
    ASSERT_FALSE(again.ok()) << "the first read unlocked the keyring";
    ASSERT_EQ(unlockProblem, QString());
    EXPECT_EQ(readText(firstOrigin), u"locked-token"_s);
}

// The item key is the peer's base URL string, which is both the service URL the account is
// configured with and the origin the test checks in the keyring.
TEST_F(SubscriptionTokenStoreTest, SignInRestoreAndSignOutGoThroughTheKeyring)
{
    RelayServicePeer peer;
    QNetworkAccessManager session;
    RecordingUrlOpener browser;
    ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
    configuration.serviceURL = peer.baseURL();
    const std::optional<QUrl> baseURL = SubscriptionAccount::configuredURL(configuration);
    const QString origin = peer.baseURL();
    platform::ThreadPoolBlockingCalls workers;
    const SubscriptionAccount::Services services{session, store, browser, workers, SpeechServicePeer::clientTls(), {},
                                                     ServiceConfiguration::fromBuild().appId};
    // Pumps the event loop until the account stops loading, with 15000 as the helper's limit.
    // Every request, restore and logout is asynchronous and must settle before its outcome is
    // checked.
    auto settled = [](const SubscriptionAccount &account) {
        return processEventsUntil([&] { return !account.loading(); }, 15000);
    };

    {
        // The account lives only inside this block, so the checks after it show that the saved
        // item outlives the account that created it.
        SubscriptionAccount account(true, baseURL, services);
        ASSERT_TRUE(settled(account));
        EXPECT_FALSE(account.signedIn());
        account.requestCode(u"ada@example.com"_s);
        ASSERT_TRUE(settled(account));
        account.verify(u"123456"_s);
        ASSERT_TRUE(settled(account));
        EXPECT_EQ(account.message(), signedIn);
    }
    // Exactly one item is stored under the peer origin, and it holds the token the peer handed
    // out.
    EXPECT_EQ(TestKeyring::itemLabels(itemService, origin).size(), 1);
    EXPECT_EQ(readText(origin), RelayServicePeer::token());

    {
        // A fresh account comes up signed in from the stored token alone, with no new code. Its
        // logout must then remove the item, which is checked once this account is gone.
        SubscriptionAccount restored(true, baseURL, services);
        ASSERT_TRUE(settled(restored));
        EXPECT_TRUE(restored.signedIn());
        EXPECT_EQ(restored.message(), subscriptionActive);
        restored.logout();
        ASSERT_TRUE(settled(restored));
        EXPECT_EQ(restored.message(), signedOut);
    }
    EXPECT_TRUE(TestKeyring::itemLabels(itemService, origin).isEmpty());
}

}

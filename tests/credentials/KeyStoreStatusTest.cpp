// How KeyStore turns each answer of the secret store into a result or a message.
#include "FakeSecretStore.h"
#include "StoredItems.h"
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {

// The same service and account names that KeyStore uses, so setItem and item() touch the item
// KeyStore reads and writes.
const QString itemService = StoredItems::apiKeyService;
const QString itemAccount = StoredItems::apiKeyAccount;

// Pairs a status for the fake store to return with the message each KeyStore operation must then
// report.
struct StatusCase
{
    int status;
    QString message;
};

// Three statuses map to keychainBlocked, one maps to keychainCancelled, and the rest, including
// -1, fall through to keychainError. Each message carries its own status number except the
// cancelled one.
const StatusCase statusCases[] = {
    {-25308, keychainBlocked(-25308)},
    {-25293, keychainBlocked(-25293)},
    {-25291, keychainBlocked(-25291)},
    {-128, keychainCancelled},
    {-25299, keychainError(-25299)},
    {-26276, keychainError(-26276)},
    {-1, keychainError(-1)},
};

TEST(KeyStoreStatusTest, EveryFailedOperationCarriesTheMessageOfItsStatus)
{
    for (const StatusCase &statusCase : statusCases) {
        SCOPED_TRACE(statusCase.status);
        // A new store for every case, so one case's item and statuses cannot leak into the next.
        FakeSecretStore store;
        // The item is preset to "kept" so that the final check can show the failing save and
        // delete left its bytes unchanged.
        store.setItem(itemService, itemAccount, "kept");
        store.setReadStatus(statusCase.status);
        store.setWriteStatus(statusCase.status);
        store.setRemoveStatus(statusCase.status);
        const KeyStore keyStore(store, ServiceConfiguration::fromBuild().appId);

        const Result<QString> read = keyStore.read(false);
        const Result<void> saved = keyStore.save(u"new"_s);
        const Result<void> deleted = keyStore.deleteItem();

        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().description(), statusCase.message);
        // Only the read's error is also checked with isOndrel.
        EXPECT_TRUE(read.error().isOndrel());
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().description(), statusCase.message);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().description(), statusCase.message);
        EXPECT_EQ(store.item(itemService, itemAccount), QByteArray("kept"));
    }
}

TEST(KeyStoreStatusTest, CancelledMessageHasNoNumber)
{
    FakeSecretStore store;
    store.setReadStatus(-128);
    // Goes through read(true), the path that may ask, and checks that the cancelled text does not
    // mention 128.
    const QString message = KeyStore(store, ServiceConfiguration::fromBuild().appId).read(true).error().description();
    EXPECT_FALSE(message.contains(u"128"_s)) << message.toStdString();
}

// An empty store is not an error. Reading gives an ok empty text, and deleting succeeds because
// there is nothing to remove.
TEST(KeyStoreStatusTest, NoItemIsAnEmptyKeyForReadAndNothingToDoForDelete)
{
    FakeSecretStore store;
    const KeyStore keyStore(store, ServiceConfiguration::fromBuild().appId);

    const Result<QString> read = keyStore.read(false);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), QString());
    EXPECT_TRUE(keyStore.deleteItem().ok());
}

TEST(KeyStoreStatusTest, KeyIsStoredAsUtf8UnderTheApplicationsItem)
{
    FakeSecretStore store;
    const KeyStore keyStore(store, ServiceConfiguration::fromBuild().appId);
    ASSERT_TRUE(keyStore.save(u"clé-🔑"_s).ok());
    // The bytes are checked in the fake store directly, not through read, so this test fixes how
    // the text is encoded for storage.
    EXPECT_EQ(store.item(itemService, itemAccount), QByteArray("cl\xc3\xa9-\xf0\x9f\x94\x91"));

    // Both read modes return the same text. lastReadAllowedInteraction shows that the flag reaches
    // the store unchanged each time.
    for (const bool allowInteraction : {false, true}) {
        const Result<QString> read = keyStore.read(allowInteraction);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value(), u"clé-🔑"_s);
        EXPECT_EQ(store.lastReadAllowedInteraction(), allowInteraction);
    }
}

TEST(KeyStoreStatusTest, DataThatIsMissingOrNotUtf8CannotBeRead)
{
    // Covers two cases: bytes that are not valid UTF-8, and an item with no data. Both must fail
    // with unreadableItem rather than read as an empty key, which would look the same as having no
    // item at all.
    for (const bool withData : {true, false}) {
        SCOPED_TRACE(withData);
        FakeSecretStore store;
        if (withData)
            store.setItem(itemService, itemAccount, QByteArray("xai-\xff\xfe-key"));
        else
            store.setItemWithoutData(itemService, itemAccount);

        const Result<QString> read = KeyStore(store, ServiceConfiguration::fromBuild().appId).read(false);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().description(), unreadableItem);
    }
}

}

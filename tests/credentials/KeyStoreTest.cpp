// KeyStore against the real Secret Service of scripts/test.sh (a private GNOME Keyring).
#include "CredentialSession.h"
#include "RunInBackground.h"
#include "KeyringTest.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {

// The same names KeyStore uses, so TestKeyring::itemLabels looks at the application's own item.
const QString itemService = StoredItems::apiKeyService;
const QString itemAccount = StoredItems::apiKeyAccount;

// The fixture runs against the real keyring set up by ApiKeyringTest. readText passes the result
// through textOf, so tests can compare a read directly with a string.
class KeyStoreTest : public ApiKeyringTest
{
protected:
    QString readText(bool allowInteraction) const { return textOf(keyStore.read(allowInteraction)); }
};

// With no item, both read modes give empty text. Deleting also succeeds, and afterwards no item
// with these names exists.
TEST_F(KeyStoreTest, ReadWithoutItemGivesEmptyTextAndDeleteSucceeds)
{
    EXPECT_EQ(readText(false), QString());
    EXPECT_EQ(readText(true), QString());
    EXPECT_TRUE(keyStore.deleteItem().ok());
    EXPECT_TRUE(TestKeyring::itemLabels(itemService, itemAccount).isEmpty());
}

TEST_F(KeyStoreTest, SavedKeyReadsBackAndIsGoneAfterDelete)
{
    // Checks a plain ASCII key and a multi-script key with spaces and an emoji. Each pass deletes
    // its item at the end, so the second key also starts from an empty store.
    for (const QString &key : {u"xai-1f2e3d4c5b6a"_s, u"clé-ключ-鍵-🔑 with spaces inside"_s}) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(keyStore.save(key).ok());
        EXPECT_EQ(readText(false), key);
        EXPECT_EQ(readText(true), key);
        EXPECT_EQ(TestKeyring::itemLabels(itemService, itemAccount), QStringList{u"Voxtrel xAI API key"_s});

        ASSERT_TRUE(keyStore.deleteItem().ok());
        EXPECT_EQ(readText(false), QString());
        EXPECT_TRUE(TestKeyring::itemLabels(itemService, itemAccount).isEmpty());
    }
}

// Saving twice must update the one existing item instead of adding a second, so exactly one label
// remains.
TEST_F(KeyStoreTest, SaveReplacesTheKeyOfTheExistingItem)
{
    ASSERT_TRUE(keyStore.save(u"first-key"_s).ok());
    ASSERT_TRUE(keyStore.save(u"second-key"_s).ok());
    EXPECT_EQ(readText(false), u"second-key"_s);
    EXPECT_EQ(TestKeyring::itemLabels(itemService, itemAccount).size(), 1);
}

TEST_F(KeyStoreTest, ItemsOfOtherAccountsAreLeftAlone)
{
    // A neighbour item under the same service but another account. Deleting the key must not touch
    // it, and it is removed at the end so the keyring ends as the test found it.
    SecretItem neighbour(store, itemService, u"someone-else"_s, u"neighbour"_s);
    ASSERT_EQ(neighbour.save(u"not the key"_s), platform::SecretStore::success);
    ASSERT_TRUE(keyStore.save(u"the-key"_s).ok());
    ASSERT_TRUE(keyStore.deleteItem().ok());

    EXPECT_EQ(neighbour.read(false).text, u"not the key"_s);
    EXPECT_EQ(readText(false), QString());
    EXPECT_EQ(neighbour.remove(), platform::SecretStore::success);
}

TEST_F(KeyStoreTest, LockedCollectionFailsAReadThatMayNotAskAndStaysLocked)
{
    ASSERT_TRUE(keyStore.save(u"locked-away"_s).ok());
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());

    // Two silent reads in a row. If the first had unlocked the collection, the second would
    // succeed, so matching failures show the lock held.
    const Result<QString> read = keyStore.read(false);
    const Result<QString> again = keyStore.read(false);
    // Unlocks before the assertions, so an early ASSERT cannot leave the collection locked.
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(),
              keychainBlocked(-25308));
    // The first read did not unlock anything behind the user's back.
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().description(), read.error().description());
    ASSERT_EQ(unlockProblem, QString());
    // After unlocking, the key saved before the lock is still there.
    EXPECT_EQ(readText(false), u"locked-away"_s);
}

// The private bus has no prompter, so GNOME Keyring reports every unlock prompt as dismissed:
// exactly what the user's "Cancel" looks like to the program.
TEST_F(KeyStoreTest, DismissedUnlockPromptCancelsAndChangesNothing)
{
    ASSERT_TRUE(keyStore.save(u"behind-the-prompt"_s).ok());
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());

    // Read, save and delete run in this order against the locked collection, and each one reaches
    // an unlock prompt that comes back dismissed.
    const Result<QString> read = keyStore.read(true);
    const Result<void> saved = keyStore.save(u"replacement"_s);
    const Result<void> deleted = keyStore.deleteItem();
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(), keychainCancelled);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().description(), keychainCancelled);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().description(), keychainCancelled);
    ASSERT_EQ(unlockProblem, QString());
    // The original key is still readable, so neither the cancelled save nor the cancelled delete
    // changed the item.
    EXPECT_EQ(readText(false), u"behind-the-prompt"_s);
}

// Some stores hide a locked collection's items (KeePassXC) and some raise their unlock dialog
// when one is searched, so a locked collection without the key proves nothing: the read that may
// not ask answers "locked", and the asking read offers to unlock (dismissed here: no prompter).
TEST_F(KeyStoreTest, LockedCollectionWithoutTheKeyAnswersLockedNotEmpty)
{
    // No key is saved first, so the collection is locked while empty.
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());

    // The order is silent, then asking, then silent again. The last read shows that neither
    // earlier read unlocked the collection.
    const Result<QString> silent = keyStore.read(false);
    const Result<QString> asking = keyStore.read(true);
    const Result<QString> silentAgain = keyStore.read(false);
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error().description(), keychainBlocked(-25308));
    ASSERT_FALSE(asking.ok());
    EXPECT_EQ(asking.error().description(), keychainCancelled);
    ASSERT_FALSE(silentAgain.ok()) << "a read unlocked the keyring";
    EXPECT_EQ(silentAgain.error().description(), keychainBlocked(-25308));
    ASSERT_EQ(unlockProblem, QString());
    // After unlocking, the read is empty. This confirms the "locked" answers came from the lock
    // and not from a hidden item.
    EXPECT_EQ(readText(false), QString());
}

TEST_F(KeyStoreTest, BackgroundReadRunsOffTheCallingThreadAndAnswersOnIt)
{
    ASSERT_TRUE(keyStore.save(u"loaded-in-background"_s).ok());
    // The test checks that the answer runs on this object's thread, which is the test thread.
    QObject context;
    QThread *workThread = nullptr;
    QThread *answerThread = nullptr;
    // Stays empty until the answer callback fills it, so has_value() tells the wait loop that the
    // answer has arrived.
    std::optional<Result<QString>> answer;
    platform::runInBackground<Result<QString>>(
        [&] {
            workThread = QThread::currentThread();
            return keyStore.read(false);
        },
        &context,
        [&](Result<QString> result) {
            answerThread = QThread::currentThread();
            answer = std::move(result);
        });

    // The answer arrives through the event loop, so events are processed until it does.
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), u"loaded-in-background"_s);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(answerThread, QThread::currentThread());
}

// Saving through CredentialSession proves the key by reading it back; a reader that answers
// something else must leave the session as it was, even though the store holds the new key.
TEST_F(KeyStoreTest, CredentialSessionRejectsAReadBackThatDiffers)
{
    CredentialSession credentials;
    // The session starts with a temporary key, which is not persistent.
    ASSERT_TRUE(credentials.useTemporarily(u"session-only"_s).ok());
    const auto write = [&](const QString &key) { return keyStore.save(key); };
    // The changing reader replaces the last character with 'X', so "xai-stored-key" reads back as
    // "xai-stored-keX". A failed read is returned as it is.
    const auto readChanged = [&]() -> Result<QString> {
        Result<QString> stored = keyStore.read(true);
        if (!stored)
            return stored;
        QString changed = stored.value();
        changed[changed.size() - 1] = u'X';
        return changed;
    };

    const Result<void> saved = credentials.save(u"  xai-stored-key\n"_s, write, readChanged);

    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().description(),
              readBackFailed);
    // The store already holds the new key, yet the session keeps its temporary key and stays
    // non-persistent.
    EXPECT_EQ(credentials.requireKey().value(), u"session-only"_s);
    EXPECT_FALSE(credentials.isPersistent());
    EXPECT_EQ(readText(false), u"xai-stored-key"_s);

    const auto read = [&] { return keyStore.read(true); };
    // With a reader that returns what was stored, the read-back matches. The session then switches
    // to the trimmed key and becomes persistent.
    ASSERT_TRUE(credentials.save(u"  xai-stored-key\n"_s, write, read).ok());
    EXPECT_EQ(credentials.requireKey().value(), u"xai-stored-key"_s);
    EXPECT_TRUE(credentials.isPersistent());
}

}

// KeyStore against the real Secret Service of scripts/test.sh (a private GNOME Keyring).
#include "CredentialSession.h"
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "credentials/RunInBackground.h"
#include "TestKeyring.h"
#include "TestSupport.h"
#include "SecretServiceStore.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString itemService = ServiceConfiguration::fromBuild().appId + u".xai"_s;
const QString itemAccount = u"personal-api-key"_s;

class KeyStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestKeyring::isRunning())
            GTEST_SKIP() << "needs the private keyring that scripts/test.sh starts";
        ASSERT_TRUE(keyStore.deleteItem().ok());
    }

    void TearDown() override
    {
        if (TestKeyring::isRunning()) {
            EXPECT_TRUE(keyStore.deleteItem().ok());
        }
    }

    QString readText(bool allowInteraction) const
    {
        const Result<QString> read = keyStore.read(allowInteraction);
        EXPECT_TRUE(read.ok()) << read.error().description().toStdString();
        return read.ok() ? read.value() : u"<failed>"_s;
    }

    platform::SecretServiceStore store;
    KeyStore keyStore{store, ServiceConfiguration::fromBuild().appId};
};

TEST_F(KeyStoreTest, ReadWithoutItemGivesEmptyTextAndDeleteSucceeds)
{
    EXPECT_EQ(readText(false), QString());
    EXPECT_EQ(readText(true), QString());
    EXPECT_TRUE(keyStore.deleteItem().ok());
    EXPECT_TRUE(TestKeyring::itemLabels(itemService, itemAccount).isEmpty());
}

TEST_F(KeyStoreTest, SavedKeyReadsBackAndIsGoneAfterDelete)
{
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

TEST_F(KeyStoreTest, SaveReplacesTheKeyOfTheExistingItem)
{
    ASSERT_TRUE(keyStore.save(u"first-key"_s).ok());
    ASSERT_TRUE(keyStore.save(u"second-key"_s).ok());
    EXPECT_EQ(readText(false), u"second-key"_s);
    EXPECT_EQ(TestKeyring::itemLabels(itemService, itemAccount).size(), 1);
}

TEST_F(KeyStoreTest, ItemsOfOtherAccountsAreLeftAlone)
{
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

    const Result<QString> read = keyStore.read(false);
    const Result<QString> again = keyStore.read(false);
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(),
              u"macOS blocked Keychain access (-25308). Choose Retry Keychain access and confirm the macOS prompt, or enter a key and choose Use for this session."_s);
    // The first read did not unlock anything behind the user's back.
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().description(), read.error().description());
    ASSERT_EQ(unlockProblem, QString());
    EXPECT_EQ(readText(false), u"locked-away"_s);
}

// The private bus has no prompter, so GNOME Keyring reports every unlock prompt as dismissed:
// exactly what the user's "Cancel" looks like to the program.
TEST_F(KeyStoreTest, DismissedUnlockPromptCancelsAndChangesNothing)
{
    ASSERT_TRUE(keyStore.save(u"behind-the-prompt"_s).ok());
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());

    const Result<QString> read = keyStore.read(true);
    const Result<void> saved = keyStore.save(u"replacement"_s);
    const Result<void> deleted = keyStore.deleteItem();
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    const QString cancelled = u"Keychain access was cancelled. Retry or use a key for this session."_s;
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(), cancelled);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().description(), cancelled);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().description(), cancelled);
    ASSERT_EQ(unlockProblem, QString());
    EXPECT_EQ(readText(false), u"behind-the-prompt"_s);
}

TEST_F(KeyStoreTest, BackgroundReadRunsOffTheCallingThreadAndAnswersOnIt)
{
    ASSERT_TRUE(keyStore.save(u"loaded-in-background"_s).ok());
    QObject context;
    QThread *workThread = nullptr;
    QThread *answerThread = nullptr;
    std::optional<Result<QString>> answer;
    runInBackground<Result<QString>>(
        [&] {
            workThread = QThread::currentThread();
            return keyStore.read(false);
        },
        &context,
        [&](Result<QString> result) {
            answerThread = QThread::currentThread();
            answer = std::move(result);
        });

    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), u"loaded-in-background"_s);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(answerThread, QThread::currentThread());
}

TEST(RunInBackgroundTest, NothingIsDeliveredOnceTheContextIsGone)
{
    QSemaphore release;
    bool delivered = false;
    auto context = std::make_unique<QObject>();
    QFuture<int> work = runInBackground<int>(
        [&] {
            release.acquire();
            return 7;
        },
        context.get(), [&](int) { delivered = true; });

    context.reset();
    release.release();
    work.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(work.result(), 7);
    EXPECT_FALSE(delivered);
}

// Saving through CredentialSession proves the key by reading it back; a reader that answers
// something else must leave the session as it was, even though the store holds the new key.
TEST_F(KeyStoreTest, CredentialSessionRejectsAReadBackThatDiffers)
{
    CredentialSession credentials;
    ASSERT_TRUE(credentials.useTemporarily(u"session-only"_s).ok());
    const auto write = [&](const QString &key) { return keyStore.save(key); };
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
              u"The saved API key couldn’t be read back. Use a session-only key or check Keychain permission."_s);
    EXPECT_EQ(credentials.requireKey().value(), u"session-only"_s);
    EXPECT_FALSE(credentials.isPersistent());
    EXPECT_EQ(readText(false), u"xai-stored-key"_s);

    const auto read = [&] { return keyStore.read(true); };
    ASSERT_TRUE(credentials.save(u"  xai-stored-key\n"_s, write, read).ok());
    EXPECT_EQ(credentials.requireKey().value(), u"xai-stored-key"_s);
    EXPECT_TRUE(credentials.isPersistent());
}

}

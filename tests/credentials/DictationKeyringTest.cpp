// The model's key management against the real Secret Service of scripts/test.sh.
#include "session/DictationModel.h"
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "session/PreferenceStore.h"
#include "TestDictationPlatform.h"
#include "TestKeyring.h"
#include "TestSupport.h"
#include "SecretServiceStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DictationKeyringTest : public ::testing::Test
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

    // A model as the program makes it: loading the saved key at start from the secret store.
    std::unique_ptr<DictationModel> startModel()
    {
        auto model = std::make_unique<DictationModel>(
            fakes.platform(store), preferences,
            DictationModel::Options{.persistPreferences = true, .configuration = ServiceConfiguration::fromBuild(), .restoreCredential = true,
                                    .credentialLoader = {}});
        EXPECT_TRUE(processEventsUntil([&] { return !model->isLoadingCredentials(); }, 30000));
        return model;
    }

    platform::SecretServiceStore store;
    const KeyStore keyStore{store, ServiceConfiguration::fromBuild().appId};
    TestDictationPlatform fakes;
    QTemporaryDir folder;
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    PreferenceStore preferences{settings};
};

TEST_F(DictationKeyringTest, SavedKeyIsFoundByTheNextStartAndRemovedForGood)
{
    std::unique_ptr<DictationModel> first = startModel();
    EXPECT_FALSE(first->hasKey());
    EXPECT_TRUE(first->showSettings());
    ASSERT_TRUE(first->saveKey(u"xai-kept-between-runs"_s)) << first->status().toStdString();
    first.reset();

    std::unique_ptr<DictationModel> second = startModel();
    EXPECT_TRUE(second->hasKey());
    EXPECT_TRUE(second->keyIsPersistent());
    EXPECT_EQ(second->status(), u"Ready when you are."_s);
    second->deleteKey();
    EXPECT_FALSE(second->hasKey());
    second.reset();

    EXPECT_EQ(keyStore.read(false).value(), QString());
    EXPECT_FALSE(startModel()->hasKey());
}

TEST_F(DictationKeyringTest, StartUpLoadNeverUnlocksALockedStore)
{
    ASSERT_TRUE(keyStore.save(u"xai-behind-the-lock"_s).ok());
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());

    std::unique_ptr<DictationModel> model = startModel();
    const Result<QString> afterwards = keyStore.read(false);
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    const QString blocked =
        u"macOS blocked Keychain access (-25308). Choose Retry Keychain access and confirm the macOS prompt, or enter a key and choose Use for this session."_s;
    EXPECT_EQ(model->keyError(), blocked);
    EXPECT_EQ(model->status(), blocked);
    EXPECT_FALSE(model->hasKey());
    EXPECT_TRUE(model->showSettings());
    ASSERT_FALSE(afterwards.ok()) << "the store is still locked after the load";
    ASSERT_EQ(unlockProblem, QString());

    model->restoreKey();
    EXPECT_TRUE(model->hasKey());
    EXPECT_EQ(model->status(), u"API key loaded. Ready to dictate."_s);
}

}

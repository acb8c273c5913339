// The model's key management against the real Secret Service of scripts/test.sh.
#include "session/DictationModel.h"
#include "config/ServiceConfiguration.h"
#include "session/PreferenceStore.h"
#include "TestDictationPlatform.h"
#include "KeyringTest.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {

// The fixture takes store and keyStore from ApiKeyringTest and adds the model's other inputs. The
// members must stay in this order: folder has to exist before settings names a file inside it, and
// settings has to exist before preferences wraps it.
class DictationKeyringTest : public ApiKeyringTest
{
protected:
    // A model as the program makes it: loading the saved key at start from the secret store.
    std::unique_ptr<DictationModel> startModel()
    {
        // Each call makes a fresh model over the same preferences and secret store. A second call
        // therefore sees what an earlier model saved, as the next program start would.
        auto model = std::make_unique<DictationModel>(
            fakes.platform(store), preferences,
            DictationModel::Options{.persistPreferences = true, .configuration = ServiceConfiguration::fromBuild(), .restoreCredential = true,
                                    .credentialLoader = {}});
        // Waits up to 30 seconds for the start-up load to finish. Without this wait, hasKey and
        // status would still show the state from before the store answered.
        EXPECT_TRUE(processEventsUntil([&] { return !model->isLoadingCredentials(); }, 30000));
        return model;
    }

    // Lets a key operation end: the store answers the model through the event loop.
    static void settle(const DictationModel &model)
    {
        // Waiting alone is not enough. The answer reaches the model through the event loop, so
        // posted events still in the queue are run as well before the test reads status or flags.
        EXPECT_TRUE(processEventsUntil([&] { return !model.isWaitingForKeyring(); }, 30000));
        drainPostedEvents();
    }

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
    first->saveKey(u"xai-kept-between-runs"_s);
    settle(*first);
    ASSERT_TRUE(first->keyIsPersistent()) << first->status().toStdString();
    ASSERT_EQ(first->status(), keySaved);
    // The first model is destroyed before the second starts, so the only things they share are the
    // preferences file and the secret store.
    first.reset();

    std::unique_ptr<DictationModel> second = startModel();
    EXPECT_TRUE(second->hasKey());
    EXPECT_TRUE(second->keyIsPersistent());
    EXPECT_EQ(second->status(), ready);
    second->deleteKey();
    settle(*second);
    EXPECT_FALSE(second->hasKey());
    second.reset();

    // A missing item reads as an ok result holding an empty QString, so calling value() here is
    // expected to succeed.
    EXPECT_EQ(keyStore.read(false).value(), QString());
    EXPECT_FALSE(startModel()->hasKey());
}

TEST_F(DictationKeyringTest, StartUpLoadNeverUnlocksALockedStore)
{
    ASSERT_TRUE(keyStore.save(u"xai-behind-the-lock"_s).ok());
    // The keyring helpers return an empty string on success and the problem text otherwise.
    ASSERT_EQ(TestKeyring::lockDefaultCollection(), QString());

    std::unique_ptr<DictationModel> model = startModel();
    // Reads without asking before unlocking, so the result shows whether the start-up load left
    // the collection locked.
    const Result<QString> afterwards = keyStore.read(false);
    // Unlocks before any assertion runs, so an early ASSERT cannot end the test with the
    // collection still locked.
    const QString unlockProblem = TestKeyring::unlockDefaultCollection();

    const QString blocked = keychainBlocked(-25308);
    EXPECT_EQ(model->keyError(), blocked);
    EXPECT_EQ(model->status(), blocked);
    EXPECT_FALSE(model->hasKey());
    EXPECT_TRUE(model->showSettings());
    ASSERT_FALSE(afterwards.ok()) << "the store is still locked after the load";
    ASSERT_EQ(unlockProblem, QString());

    // Once the collection is unlocked, an explicit restore succeeds. Its status is keyLoaded, not
    // the ready status that a start-up load gives.
    model->restoreKey();
    settle(*model);
    EXPECT_TRUE(model->hasKey());
    EXPECT_EQ(model->status(), keyLoaded);
}

}

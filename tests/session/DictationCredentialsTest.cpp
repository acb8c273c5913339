// The model's API key: the start-up load from the secret store and the four actions of the
// settings sheet, with every status and error text.
#include "ModelHarness.h"
#include "StoredItems.h"
#include "StatusTexts.h"

#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using Phase = DictationModel::Phase;

namespace {

// These are the service and account under which the fake store keeps the key item that the model
// reads and writes.
const QString itemService = StoredItems::apiKeyService;
const QString itemAccount = StoredItems::apiKeyAccount;

// MARK: The start-up load

struct LoadCase
{
    const char *name;
    // Prepares the fake store before the model is created, so the start-up load sees it.
    std::function<void(ModelHarness &)> arrange;
    // Whether settings choose the subscription route. With this route, a missing or locked key
    // still leaves the status at ready and the sheet closed.
    bool subscription;
    QString status;
    bool hasKey;
    // The key error expected after the load, or nullopt for none.
    std::optional<QString> keyError;
    bool showSettings;
};

TEST(DictationCredentials, StartUpLoadReadsTheStoreWithoutAskingAndShowsItsOutcome)
{
    // A locked store and an unreadable item both leave the key error set. Only without the
    // subscription does the status show that error and the settings sheet open.
    const LoadCase cases[] = {
        {"first launch, no key", [](ModelHarness &) {}, false, addKey, false, std::nullopt, true},
        {"no key, subscription route", [](ModelHarness &) {}, true, ready, false, std::nullopt, false},
        {"stored key",
         [](ModelHarness &h) { h.fakes.secrets.setItem(itemService, itemAccount, " \txai-stored\n"); },
         false, ready, true, std::nullopt, false},
        {"store locked", [](ModelHarness &h) { h.fakes.secrets.setReadStatus(-25308); }, false, keychainBlocked(-25308),
         false, keychainBlocked(-25308), true},
        {"store locked, subscription route", [](ModelHarness &h) { h.fakes.secrets.setReadStatus(-25308); }, true,
         ready, false, keychainBlocked(-25308), false},
        {"unreadable item",
         [](ModelHarness &h) { h.fakes.secrets.setItem(itemService, itemAccount, "\xff\xfe"); }, false,
         unreadableItem, false,
         unreadableItem, true},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        // Set before the model is created, so that the load reads the chosen route.
        h.settings.setValue(u"useSubscription"_s, c.subscription);
        c.arrange(h);
        h.createRestoringFromStore();
        // The load is already pending right after creation. settleCredentialLoad must then report
        // that it finished.
        EXPECT_TRUE(h.m().isLoadingCredentials());
        ASSERT_TRUE(h.settleCredentialLoad());

        EXPECT_FALSE(h.fakes.secrets.lastReadAllowedInteraction()) << "the start-up load never prompts";
        EXPECT_EQ(h.m().status(), c.status);
        EXPECT_EQ(h.m().hasKey(), c.hasKey);
        // A key from the store counts as persistent, so the two flags agree in every case.
        EXPECT_EQ(h.m().keyIsPersistent(), c.hasKey);
        EXPECT_EQ(h.m().keyError(), c.keyError);
        EXPECT_EQ(h.m().showSettings(), c.showSettings);
        // No program activation happens, which fits with a load that never prompts.
        EXPECT_EQ(h.fakes.programActivation.count, 0);
    }
}

TEST(DictationCredentials, WithoutRestoringNothingIsLoaded)
{
    ModelHarness h;
    h.fakes.secrets.setItem(itemService, itemAccount, "xai-stored");
    h.create();
    // Waits for pool work and posted answers, so a background load would have finished if one had
    // been started.
    QThreadPool::globalInstance()->waitForDone();
    drainPostedEvents();
    EXPECT_FALSE(h.m().isLoadingCredentials());
    EXPECT_FALSE(h.m().hasKey());
    // The store was never read.
    EXPECT_EQ(h.fakes.secrets.callCount(), 0);
    EXPECT_EQ(h.m().status(), ready);
}

TEST(DictationCredentials, StoredKeyFoundAtStartIsUsedForTheSession)
{
    ModelHarness h;
    h.fakes.secrets.setItem(itemService, itemAccount, "xai-stored");
    h.createRestoringFromStore();
    ASSERT_TRUE(h.settleCredentialLoad());
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::recording) << h.m().status().toStdString();
    // The key loaded at start-up is the one sent as the bearer token.
    EXPECT_EQ(h.socket().request->rawHeader("Authorization"), "Bearer xai-stored");
}

TEST(DictationCredentials, APressDuringALoadThatFailsStartsNothing)
{
    ModelHarness h;
    // GatedLoader holds the load open until answer() is called, so the press lands while the load
    // is pending.
    GatedLoader load;
    h.create(true, load.loader());
    h.press();
    load.answer(Error(OndrelError{keychainBlocked(-25308)}));
    ASSERT_TRUE(h.settleCredentialLoad());
    // The pending start is dropped when the load fails: the phase does not change and no
    // connection is opened.
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), keychainBlocked(-25308));
    EXPECT_EQ(h.m().keyError(), keychainBlocked(-25308));
    EXPECT_TRUE(h.m().showSettings());
    EXPECT_TRUE(h.fakes.webSockets.connections.empty());
}

// Whatever the user does while the start-up load runs wins over the load's later answer, and
// a start asked for during the load is dropped.
TEST(DictationCredentials, EveryKeyActionDuringTheLoadWinsOverItsAnswer)
{
    struct ActionCase
    {
        const char *name;
        std::function<void(ModelHarness &)> act;
        bool hasKey;
        QString status;
    };
    const ActionCase cases[] = {
        {"save", [](ModelHarness &h) { EXPECT_TRUE(h.saveKey(u"xai-saved"_s)); }, true, keySaved},
        {"session key", [](ModelHarness &h) { EXPECT_TRUE(h.m().useKeyForSession(u"xai-session"_s)); }, true,
         sessionKeyReady},
        {"retry access", [](ModelHarness &h) { h.restoreKey(); }, false, noSavedKey},
        {"remove", [](ModelHarness &h) { h.deleteKey(); }, false, keyRemoved},
    };
    for (const ActionCase &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        GatedLoader load;
        h.create(true, load.loader());
        h.press();
        // The action runs while the gated load is still pending, and it ends the loading state at
        // once.
        c.act(h);
        EXPECT_FALSE(h.m().isLoadingCredentials());

        // The load's late key must not replace whatever the action left in force.
        load.answer(u"xai-from-the-load"_s);
        // Lets the load's answer be delivered before the checks.
        QThreadPool::globalInstance()->waitForDone();
        drainPostedEvents();
        EXPECT_EQ(h.m().hasKey(), c.hasKey);
        EXPECT_EQ(h.m().status(), c.status);
        // The press made during the load never turns into a recording, whichever action came
        // between.
        EXPECT_EQ(h.m().phase(), Phase::idle) << "the start asked for during the load was dropped";
        EXPECT_TRUE(h.fakes.webSockets.connections.empty());
        EXPECT_FALSE(h.m().isLoadingCredentials());
    }
}

// MARK: Saving

TEST(DictationCredentials, SavedKeyIsStoredTrimmedAndVerified)
{
    ModelHarness h;
    h.create();
    h.m().setShowSettings(true);
    ASSERT_TRUE(h.m().useKeyForSession(u"xai-session"_s));
    // Reopened because the session-key step may have closed the sheet, so closing it now is left
    // to the save.
    h.m().setShowSettings(true);

    EXPECT_TRUE(h.saveKey(u"  xai-saved-key \n"_s));
    // The store receives the trimmed key.
    EXPECT_EQ(h.fakes.secrets.item(itemService, itemAccount), QByteArray("xai-saved-key"));
    // The save reads the item back with the prompt allowed, to verify that what was written is
    // what was meant.
    EXPECT_TRUE(h.fakes.secrets.lastReadAllowedInteraction());
    EXPECT_TRUE(h.m().hasKey());
    EXPECT_TRUE(h.m().keyIsPersistent());
    EXPECT_EQ(h.m().keyError(), std::nullopt);
    EXPECT_EQ(h.m().status(), keySaved);
    EXPECT_FALSE(h.m().showSettings());
}

// The store answers through the event loop, never while the action runs: meanwhile the model
// says it waits for the keyring and refuses the other actions on the store.
TEST(DictationCredentials, AKeyActionWaitsForTheStoresAnswerAndRefusesOthersMeanwhile)
{
    ModelHarness h;
    h.create();
    const QString statusBefore = h.m().status();
    // saveKey returns before the store answers, so the status and hasKey are unchanged while the
    // model waits.
    h.m().saveKey(u"xai-first"_s);
    EXPECT_TRUE(h.m().isWaitingForKeyring());
    EXPECT_EQ(h.m().status(), statusBefore);
    EXPECT_FALSE(h.m().hasKey());
    const int calls = h.fakes.secrets.callCount();
    // These calls arrive during the wait and must not reach the store.
    h.m().saveKey(u"xai-second"_s);
    h.m().restoreKey();
    h.m().deleteKey();
    EXPECT_EQ(h.fakes.secrets.callCount(), calls) << "another action reached the store";

    // Delivers the pending answer. Only the first save's key ends up stored.
    h.settleKeyAction();
    EXPECT_FALSE(h.m().isWaitingForKeyring());
    EXPECT_TRUE(h.m().keyIsPersistent());
    EXPECT_EQ(h.m().status(), keySaved);
    EXPECT_EQ(h.fakes.secrets.item(itemService, itemAccount), QByteArray("xai-first"));
}

// A key for this run only needs no store, so it is taken at once; the store's later answer
// changes nothing.
TEST(DictationCredentials, ASessionKeyDuringTheWaitWinsOverTheStoresAnswer)
{
    ModelHarness h;
    h.create();
    h.m().saveKey(u"xai-saved"_s);
    // A session key is taken at once and ends the wait.
    ASSERT_TRUE(h.m().useKeyForSession(u"xai-session"_s));
    EXPECT_FALSE(h.m().isWaitingForKeyring());
    // The save's later answer is delivered here and must not make the key persistent.
    drainPostedEvents();
    EXPECT_FALSE(h.m().keyIsPersistent());
    EXPECT_EQ(h.m().status(), sessionKeyReady);
    EXPECT_EQ(h.m().keyError(), std::nullopt);
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::recording);
    EXPECT_EQ(h.socket().request->rawHeader("Authorization"), "Bearer xai-session");
}

TEST(DictationCredentials, FailedSaveKeepsTheKeyInForceAndSaysWhy)
{
    struct SaveCase
    {
        const char *name;
        std::function<void(FakeSecretStore &)> arrange;
        QString key;
        QString message;
        int storeCalls;
    };
    // storeCalls counts what reaches the store: a write plus its read-back when the data comes
    // back altered, the write alone when it is refused or dismissed, and nothing for a blank key,
    // which is refused first.
    const SaveCase cases[] = {
        {"read-back differs", [](FakeSecretStore &s) { s.setAltersWrittenData(true); }, u"xai-new"_s, readBackFailed, 2},
        {"write refused", [](FakeSecretStore &s) { s.setWriteStatus(-25293); }, u"xai-new"_s, keychainBlocked(-25293), 1},
        {"prompt dismissed", [](FakeSecretStore &s) { s.setWriteStatus(-128); }, u"xai-new"_s, keychainCancelled, 1},
        {"blank key", [](FakeSecretStore &) {}, u" \n\t"_s, missingKey, 0},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        h.create();
        ASSERT_TRUE(h.m().useKeyForSession(u"xai-session"_s));
        h.m().setShowSettings(true);
        c.arrange(h.fakes.secrets);

        EXPECT_FALSE(h.saveKey(c.key));
        EXPECT_EQ(h.m().keyError(), c.message);
        EXPECT_EQ(h.m().status(), c.message);
        // After any failed save the session key stays in force, not persistent, and the sheet
        // stays open.
        EXPECT_TRUE(h.m().hasKey());
        EXPECT_FALSE(h.m().keyIsPersistent());
        EXPECT_TRUE(h.m().showSettings());
        EXPECT_EQ(h.fakes.secrets.callCount(), c.storeCalls);
        // The session key is still the one a recording uses.
        h.press();
        ASSERT_EQ(h.m().phase(), Phase::recording);
        EXPECT_EQ(h.socket().request->rawHeader("Authorization"), "Bearer xai-session");
    }
}

// MARK: Session-only keys

TEST(DictationCredentials, BlankSessionKeyIsRefusedAndTheStatusStays)
{
    ModelHarness h;
    h.create();
    // A blank key sets keyError but leaves the status as it was.
    EXPECT_FALSE(h.m().useKeyForSession(u"  \n"_s));
    EXPECT_EQ(h.m().keyError(), missingKey);
    EXPECT_EQ(h.m().status(), ready);
    EXPECT_FALSE(h.m().hasKey());

    // The next successful action clears the error.
    EXPECT_TRUE(h.m().useKeyForSession(u"xai-session"_s));
    // Once a session key is accepted, the earlier blank-key error is cleared.
    EXPECT_EQ(h.m().keyError(), std::nullopt);
    EXPECT_EQ(h.fakes.secrets.callCount(), 0) << "a session key never touches the store";
}

// MARK: Retrying access

TEST(DictationCredentials, RetryAfterALockedStartReadsWithThePromptAllowed)
{
    ModelHarness h;
    h.fakes.secrets.setItem(itemService, itemAccount, "xai-stored");
    // The read is refused at start, so the model ends with a key error and the sheet open.
    h.fakes.secrets.setReadStatus(-25308);
    h.createRestoringFromStore();
    ASSERT_TRUE(h.settleCredentialLoad());
    ASSERT_EQ(h.m().keyError(), keychainBlocked(-25308));
    ASSERT_TRUE(h.m().showSettings());

    // The store is now readable. The retry must read with the prompt allowed and activate the
    // program once.
    h.fakes.secrets.setReadStatus(0);
    h.restoreKey();
    EXPECT_TRUE(h.fakes.secrets.lastReadAllowedInteraction());
    EXPECT_EQ(h.fakes.programActivation.count, 1) << "the prompt shows above everything";
    EXPECT_TRUE(h.m().hasKey());
    EXPECT_TRUE(h.m().keyIsPersistent());
    EXPECT_EQ(h.m().keyError(), std::nullopt);
    EXPECT_EQ(h.m().status(), keyLoaded);
    EXPECT_FALSE(h.m().showSettings());
}

TEST(DictationCredentials, RetryWithoutAStoredKeySaysSoAndLeavesTheSheetOpen)
{
    ModelHarness h;
    h.create();
    h.m().setShowSettings(true);
    h.restoreKey();
    EXPECT_FALSE(h.m().hasKey());
    // With no item in the store, the status says so without any key error, and the sheet stays
    // open.
    EXPECT_EQ(h.m().status(), noSavedKey);
    EXPECT_EQ(h.m().keyError(), std::nullopt);
    EXPECT_TRUE(h.m().showSettings());
}

TEST(DictationCredentials, FailedRetryKeepsTheEarlierKey)
{
    ModelHarness h;
    h.create();
    ASSERT_TRUE(h.m().useKeyForSession(u"xai-session"_s));
    // The retry's read is refused, so the session key stays in force and is still not persistent.
    h.fakes.secrets.setReadStatus(-128);
    h.restoreKey();
    EXPECT_EQ(h.m().keyError(), keychainCancelled);
    EXPECT_EQ(h.m().status(), keychainCancelled);
    EXPECT_TRUE(h.m().hasKey());
    EXPECT_FALSE(h.m().keyIsPersistent());
}

// MARK: Removing

TEST(DictationCredentials, RemovingASessionKeyTouchesNoStore)
{
    ModelHarness h;
    h.fakes.secrets.setItem(itemService, itemAccount, "xai-stored");
    h.create();
    ASSERT_TRUE(h.m().useKeyForSession(u"xai-session"_s));
    h.m().setShowSettings(true);
    const int callsBefore = h.fakes.secrets.callCount();

    h.deleteKey();
    // Removing a session-only key makes no store call and leaves the stored item alone.
    EXPECT_EQ(h.fakes.secrets.callCount(), callsBefore);
    EXPECT_EQ(h.fakes.secrets.item(itemService, itemAccount), QByteArray("xai-stored"));
    EXPECT_FALSE(h.m().hasKey());
    // Without a key, recording is not possible.
    EXPECT_FALSE(h.m().canRecord());
    EXPECT_EQ(h.m().status(), keyRemoved);
    EXPECT_TRUE(h.m().showSettings()) << "removing leaves the sheet as it is";
}

TEST(DictationCredentials, RemovingAStoredKeyDeletesTheItem)
{
    ModelHarness h;
    h.create();
    ASSERT_TRUE(h.saveKey(u"xai-stored"_s));
    h.deleteKey();
    // The stored item itself is gone after the removal.
    EXPECT_EQ(h.fakes.secrets.item(itemService, itemAccount), std::nullopt);
    EXPECT_FALSE(h.m().hasKey());
    EXPECT_FALSE(h.m().keyIsPersistent());
    EXPECT_EQ(h.m().keyError(), std::nullopt);
    EXPECT_EQ(h.m().status(), keyRemoved);
}

TEST(DictationCredentials, RefusedRemovalKeepsTheKeyInForce)
{
    ModelHarness h;
    h.create();
    ASSERT_TRUE(h.saveKey(u"xai-stored"_s));
    // The store refuses the removal. The stored key stays in force, stays persistent, and is used
    // for the next recording.
    h.fakes.secrets.setRemoveStatus(-25293);
    h.deleteKey();
    EXPECT_TRUE(h.m().hasKey());
    EXPECT_TRUE(h.m().keyIsPersistent());
    EXPECT_EQ(h.m().keyError(), keychainBlocked(-25293));
    EXPECT_EQ(h.m().status(), keychainBlocked(-25293));
    EXPECT_EQ(h.fakes.secrets.item(itemService, itemAccount), QByteArray("xai-stored"));
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::recording);
    EXPECT_EQ(h.socket().request->rawHeader("Authorization"), "Bearer xai-stored");
}

}

// KeyStore against KeePassXC as the Secret Service, on the test display of scripts/test.sh. This
// process's GLib session bus is KeePassXC's private one (set before the first secret-store call),
// so the test has an executable of its own.
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "KeePassXCProcess.h"
#include "SecretServiceStore.h"
#include "StatusTexts.h"
#include "StoredItems.h"
#include "TestKeyring.h"
#include "TestSupport.h"
#include "X11DisplayTest.h"
#include "X11TestClient.h"
#include "X11TopLevelWindows.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString itemService = StoredItems::apiKeyService;
const QString itemAccount = StoredItems::apiKeyAccount;
const QString itemLabel = u"Voxtrel xAI API key"_s;

const QString blocked = StatusTexts::keychainBlocked(-25308);
const QString cancelled = StatusTexts::keychainCancelled;
const QString unlockDialogTitle = u"Unlock Database"_s;

// How long a dialog of KeePassXC's may take to appear, and how long the test watches for one
// that must not.
constexpr int dialogWaitMs = 10000;
constexpr int quietWatchMs = 1500;

class KeePassXCKeyStoreTest : public X11DisplayTest
{
protected:
    // One bus for the whole process: GLib keeps the session bus it connected to first.
    static void SetUpTestSuite()
    {
        bus = std::make_unique<PrivateBus>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    }

    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!TestKeyring::isRunning())
            GTEST_SKIP() << "runs under scripts/test.sh only";
        ASSERT_FALSE(bus->address().isEmpty()) << "the private bus did not start";
        keePassXC = std::make_unique<KeePassXCProcess>(display, *bus);
        ASSERT_EQ(keePassXC->problem(), QString());
    }

    QString readText(bool allowInteraction) const
    {
        const Result<QString> read = keyStore.read(allowInteraction);
        EXPECT_TRUE(read.ok()) << read.error().description().toStdString();
        return read.ok() ? read.value() : u"<failed>"_s;
    }

    // The dialog titled `title` once it is on screen, else XCB_WINDOW_NONE.
    xcb_window_t waitForDialog(const QString &title)
    {
        xcb_window_t dialog = XCB_WINDOW_NONE;
        processEventsUntil(
            [&] {
                const std::vector<xcb_window_t> found = X11TopLevelWindows::titled(*connection, title);
                dialog = found.empty() ? xcb_window_t(XCB_WINDOW_NONE) : found.front();
                return dialog != XCB_WINDOW_NONE;
            },
            dialogWaitMs);
        return dialog;
    }

    // Starts an asking read while the database is locked, waits for KeePassXC's unlock dialog,
    // lets `answer` act as the user on it, and returns how the read ended.
    Result<QString> askingReadAnsweredBy(const KeyStore &asking, const std::function<void(xcb_window_t)> &answer)
    {
        QFuture<Result<QString>> read = QtConcurrent::run([&asking] { return asking.read(true); });
        const xcb_window_t dialog = waitForDialog(unlockDialogTitle);
        EXPECT_FALSE(read.isFinished()) << "the read did not wait for the user";
        EXPECT_NE(dialog, XCB_WINDOW_NONE) << "no unlock dialog appeared";
        if (dialog != XCB_WINDOW_NONE)
            answer(dialog);
        // Bounded by the store's limit on an unanswered prompt; the test's own time-out beyond.
        EXPECT_TRUE(processEventsUntil([&] { return read.isFinished(); },
                                       int(platform::SecretServiceStore::defaultPromptLimit.count()) + dialogWaitMs));
        read.waitForFinished();
        return read.result();
    }

    // The database is still locked, and holds `key` once unlocked.
    void expectLockedWithTheKeyKept(const QString &key)
    {
        QString problem;
        EXPECT_TRUE(keePassXC->isLocked(&problem)) << "the database was unlocked";
        EXPECT_EQ(problem, QString());
        ASSERT_EQ(keePassXC->unlockDatabase(), QString());
        EXPECT_EQ(readText(false), key);
    }

    static inline std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<KeePassXCProcess> keePassXC;
    platform::SecretServiceStore store;
    KeyStore keyStore{store, ServiceConfiguration::fromBuild().appId};
};

TEST_F(KeePassXCKeyStoreTest, KeySavedReadReplacedAndDeleted)
{
    ASSERT_TRUE(keyStore.save(u"xai-first-key"_s).ok());
    EXPECT_EQ(keePassXC->itemLabels(itemService, itemAccount), QStringList{itemLabel});
    EXPECT_EQ(readText(false), u"xai-first-key"_s);
    EXPECT_EQ(readText(true), u"xai-first-key"_s);

    ASSERT_TRUE(keyStore.save(u"clé-ключ-🔑 second"_s).ok());
    EXPECT_EQ(readText(false), u"clé-ключ-🔑 second"_s);
    EXPECT_EQ(keePassXC->itemLabels(itemService, itemAccount), QStringList{itemLabel});

    ASSERT_TRUE(keyStore.deleteItem().ok());
    EXPECT_TRUE(keePassXC->itemLabels(itemService, itemAccount).isEmpty());
    EXPECT_EQ(readText(false), QString());
    EXPECT_EQ(readText(true), QString());
}

// KeePassXC hides a locked database's items and raises its unlock dialog when one is searched; the
// read that may not ask must answer "locked" from the collection's state alone, at once and
// without a window, whether or not the database holds the key.
TEST_F(KeePassXCKeyStoreTest, LockedDatabaseAnswersTheSilentReadAtOnceWithoutAWindow)
{
    for (const bool holdsKey : {true, false}) {
        SCOPED_TRACE(holdsKey ? "database holds the key" : "database without the key");
        if (holdsKey) {
            ASSERT_TRUE(keyStore.save(u"locked-away"_s).ok());
        }
        ASSERT_EQ(keePassXC->lockDatabase(), QString());
        const std::set<xcb_window_t> before = X11TopLevelWindows::mapped(*connection);

        QElapsedTimer timer;
        timer.start();
        const Result<QString> read = keyStore.read(false);
        const qint64 elapsedMs = timer.elapsed();
        std::cout << "silent read of the locked database: " << elapsedMs << " ms\n";
        RecordProperty(holdsKey ? "lockedReadWithKeyMs" : "lockedReadWithoutKeyMs", int(elapsedMs));

        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().description(), blocked);
        // A search would have waited for the dialog until the bus's 25-second time-out.
        EXPECT_LT(elapsedMs, 5000);
        processEventsUntil([] { return false; }, quietWatchMs);
        EXPECT_EQ(X11TopLevelWindows::mapped(*connection), before) << "a window appeared";
        EXPECT_TRUE(X11TopLevelWindows::titled(*connection, unlockDialogTitle).empty());
        QString problem;
        EXPECT_TRUE(keePassXC->isLocked(&problem)) << "the silent read unlocked the database";
        EXPECT_EQ(problem, QString());

        ASSERT_EQ(keePassXC->unlockDatabase(), QString());
        EXPECT_EQ(readText(false), holdsKey ? u"locked-away"_s : QString());
        ASSERT_TRUE(keyStore.deleteItem().ok());
    }
}

// The asking read offers to unlock even though the locked database shows no items; the user
// cancels KeePassXC's dialog, the read ends as cancelled and the key is still there.
TEST_F(KeePassXCKeyStoreTest, AskingReadRaisesTheUnlockDialogAndCancellingItCancels)
{
    ASSERT_TRUE(keyStore.save(u"behind-the-dialog"_s).ok());
    ASSERT_EQ(keePassXC->lockDatabase(), QString());

    const Result<QString> read = askingReadAnsweredBy(keyStore, [this](xcb_window_t dialog) {
        ASSERT_TRUE(X11TopLevelWindows::activate(*connection, dialog));
        ASSERT_TRUE(waitUntilActive(dialog));
        X11TestClient(display).tap(XK_Escape);
    });

    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(), cancelled);
    expectLockedWithTheKeyKept(u"behind-the-dialog"_s);
}

// KeePassXC never completes its prompt when its dialog goes with the window's close button: the
// read gives up after the store's limit, dismisses the prompt and ends as cancelled, instead of
// waiting for ever (which froze the program on "Retry keyring access"). What KeePassXC makes of
// the dismissed prompt is its own affair (its collection was seen to go away for a while).
// Disabled in the test run: in about one run of three KeePassXC showed no dialog at all and
// answered the read from a database it had just reported locked. Alone it passes run after run,
// but with it included the whole set mostly failed, from its second case on (on locking, KeePassXC
// took its collection off the bus); not understood.
// Run it by hand with --gtest_also_run_disabled_tests --gtest_filter='*PromptWhose*'.
TEST_F(KeePassXCKeyStoreTest, DISABLED_PromptWhoseDialogWasClosedEndsAsCancelledAfterTheLimit)
{
    // Longer than KeePassXC takes to show its dialog, even on a loaded machine.
    platform::SecretServiceStore limitedStore(platform::SecretServiceStore::defaultCallTimeout, std::chrono::seconds(10));
    const KeyStore limitedKeyStore(limitedStore, ServiceConfiguration::fromBuild().appId);
    ASSERT_TRUE(keyStore.save(u"still-here"_s).ok());
    ASSERT_EQ(keePassXC->lockDatabase(), QString());

    const Result<QString> read = askingReadAnsweredBy(limitedKeyStore, [this](xcb_window_t dialog) {
        ASSERT_TRUE(X11TopLevelWindows::close(*connection, dialog));
    });

    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description(), cancelled);
    EXPECT_TRUE(X11TopLevelWindows::titled(*connection, unlockDialogTitle).empty());
}

}

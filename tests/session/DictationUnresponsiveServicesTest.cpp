// Services that take a connection or a call and then never answer: the window must stay
// responsive while the session or the key action waits for them, and the wait must end with the
// usual outcome and text.
#include "ModelHarness.h"
#include "PrivateBus.h"
#include "PulseAudioInputFactory.h"
#include "SecretServiceStore.h"
#include "SilentSecretService.h"
#include "StuckPromptSecretService.h"
#include "StatusTexts.h"
#include "ThreadPoolBlockingCalls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QList>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Phase = DictationModel::Phase;

namespace {

using StatusTexts::gettingReady;
using StatusTexts::noMicrophone;
const QString keychainBlocked = StatusTexts::keychainBlocked(-25291);

// The program's own worker threads, keeping each call's future so a test can wait for its end.
class WatchedBlockingCalls final : public platform::BlockingCalls
{
public:
    QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) override
    {
        QFuture<void> future = m_workers.run(std::move(call), context, std::move(done));
        futures.append(future);
        return future;
    }

    bool allFinished() const
    {
        return std::all_of(futures.begin(), futures.end(), [](const QFuture<void> &f) { return f.isFinished(); });
    }

    QList<QFuture<void>> futures;

private:
    platform::ThreadPoolBlockingCalls m_workers;
};

// A sound server that takes the connection and never says a word, found through PULSE_SERVER as
// the desktop's own server would be.
class SilentSoundServer
{
public:
    SilentSoundServer()
    {
        m_listening = m_folder.isValid() && m_server.listen(QDir(m_folder.path()).filePath(u"native"_s));
        m_previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + m_server.fullServerName().toLocal8Bit());
    }
    ~SilentSoundServer()
    {
        if (m_previous.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previous);
    }
    bool isListening() const { return m_listening; }

private:
    QTemporaryDir m_folder;
    QLocalServer m_server;
    QByteArray m_previous;
    bool m_listening = false;
};

class UnresponsiveSoundServer : public ::testing::Test
{
protected:
    SilentSoundServer server;
    platform::PulseAudioInputFactory soundServer;
    WatchedBlockingCalls workers;
    ModelHarness h;

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        h.platform = [this] {
            TestDictationPlatform &f = h.fakes;
            return DictationPlatform{f.microphone, f.workspace, f.programActivation, f.clipboard, f.accessibility,
                                     f.pasteKeys,  soundServer, f.webSockets,        f.clock,     f.secrets,
                                     f.browser,    f.saveDialog, workers};
        };
        h.create(false);
        ASSERT_TRUE(h.m().useKeyForSession(ModelHarness::apiKey));
    }
};

TEST_F(UnresponsiveSoundServer, TheSessionStaysConnectingWhileTheWindowRespondsThenFailsWithNoMicrophone)
{
    h.press();
    // The press has returned and its events are handled while the server is still silent.
    ASSERT_EQ(workers.futures.size(), 1);
    EXPECT_FALSE(workers.futures.first().isFinished());
    EXPECT_EQ(h.m().phase(), Phase::connecting);
    EXPECT_EQ(h.m().status(), gettingReady);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::connecting);

    // Timers of the window keep firing during the wait.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    ASSERT_TRUE(processEventsUntil([&] { return h.m().phase() != Phase::connecting; }, 30000));
    EXPECT_GT(ticks, 1);

    EXPECT_EQ(h.m().phase(), Phase::failed);
    EXPECT_EQ(h.m().status(), noMicrophone);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::failed);
    EXPECT_TRUE(h.socket().isClosed());
    EXPECT_FALSE(h.m().hasBackup());
}

TEST_F(UnresponsiveSoundServer, ACancelWhileConnectingEndsAtOnceAndTheLateStartChangesNothing)
{
    h.press();
    ASSERT_EQ(h.m().phase(), Phase::connecting);
    h.press(); // a second press while connecting cancels
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), u"Cancelled."_s);
    EXPECT_TRUE(h.socket().isClosed());

    ASSERT_TRUE(processEventsUntil([&] { return workers.allFinished(); }, 30000));
    drainPostedEvents();
    EXPECT_EQ(h.m().phase(), Phase::idle);
    EXPECT_EQ(h.m().status(), u"Cancelled."_s);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::cancelled);
    EXPECT_EQ(h.fakes.webSockets.connections.size(), 1u);
}

// One private bus for every Secret Service here: GLib keeps its session-bus connection for the
// process, also once its bus has gone, and a call the store gave up on still holds it.
class SecretServiceBus final : public ::testing::Environment
{
public:
    static PrivateBus &get()
    {
        if (!bus)
            bus = std::make_unique<PrivateBus>();
        return *bus;
    }
    void TearDown() override { bus.reset(); }

private:
    static inline std::unique_ptr<PrivateBus> bus;
};
const ::testing::Environment *const secretServiceBus = ::testing::AddGlobalTestEnvironment(new SecretServiceBus);

// The model's store on a private bus whose Secret Service misbehaves; the model's key actions run
// on the program's worker threads, as in the program.
template<typename Service>
class MisbehavingSecretService : public ::testing::Test
{
protected:
    explicit MisbehavingSecretService(std::chrono::milliseconds callTimeout, std::chrono::milliseconds promptLimit)
        : store(callTimeout, promptLimit)
    {
    }

    std::unique_ptr<Service> service;
    platform::SecretServiceStore store;
    WatchedBlockingCalls workers;
    ModelHarness h;

    void SetUp() override
    {
        PrivateBus &bus = SecretServiceBus::get();
        ASSERT_FALSE(bus.address().isEmpty());
        // Before anything in this process opens the session bus, which is then kept for good.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        service = std::make_unique<Service>(bus.connect(u"misbehaving-secret-service"_s));
        ASSERT_TRUE(service->isServing());
        h.platform = [this] {
            TestDictationPlatform &f = h.fakes;
            return DictationPlatform{f.microphone, f.workspace, f.programActivation, f.clipboard, f.accessibility,
                                     f.pasteKeys,  f.audioInputs, f.webSockets,     f.clock,     store,
                                     f.browser,    f.saveDialog, workers};
        };
        h.create(false);
    }

    // The store's calls use the store and the service, which go with the test.
    void TearDown() override { EXPECT_TRUE(processEventsUntil([&] { return workers.allFinished(); }, 30000)); }

    // Runs `action` and lets its store call end, with the window's timers firing meanwhile;
    // answers how many times they fired.
    int runKeyAction(const std::function<void(DictationModel &)> &action)
    {
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        action(h.m());
        EXPECT_TRUE(h.m().isWaitingForKeyring()) << "the action waited for the store";
        EXPECT_TRUE(processEventsUntil([&] { return !h.m().isWaitingForKeyring(); }, 30000));
        return ticks;
    }
};

struct KeyAction
{
    const char *name;
    std::function<void(DictationModel &)> run;
};

const KeyAction keyActions[] = {
    {"save", [](DictationModel &m) { m.saveKey(u"xai-never-stored"_s); }},
    {"retry access", [](DictationModel &m) { m.restoreKey(); }},
};

// Takes each call and never answers.
class UnresponsiveSecretService : public MisbehavingSecretService<SilentSecretService>
{
protected:
    UnresponsiveSecretService()
        : MisbehavingSecretService(platform::SecretServiceStore::defaultCallTimeout,
                                   platform::SecretServiceStore::defaultPromptLimit)
    {
    }
};

TEST_F(UnresponsiveSecretService, KeyActionsGiveUpWellBeforeTheBusTimeOutWithTheirUsualText)
{
    for (const KeyAction &action : keyActions) {
        SCOPED_TRACE(action.name);
        const int callsBefore = service->callsTaken();
        QElapsedTimer clock;
        clock.start();
        EXPECT_GT(runKeyAction(action.run), 1) << "the window's timers fired during the wait";
        // D-Bus's own limit is 25 seconds per call; the store's calls end long before one such wait.
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_GT(service->callsTaken(), callsBefore) << "the store never reached the silent service";
        EXPECT_EQ(h.m().keyError(), std::optional<QString>(keychainBlocked));
        EXPECT_EQ(h.m().status(), keychainBlocked);
        EXPECT_FALSE(h.m().hasKey());
        EXPECT_FALSE(h.m().keyIsPersistent());
    }
}

// Shows its unlock prompt and never completes it, not even when asked to dismiss it. The store
// dismisses an unanswered prompt after a limit, here a short one, and gives up on the dismissal
// after its call time-out.
class NeverCompletingPrompt : public MisbehavingSecretService<StuckPromptSecretService>
{
protected:
    NeverCompletingPrompt() : MisbehavingSecretService(1500ms, 300ms) {}
};

TEST_F(NeverCompletingPrompt, KeyActionsEndCancelledAfterTheLimitWhileTheWindowKeepsAnswering)
{
    for (const KeyAction &action : keyActions) {
        SCOPED_TRACE(action.name);
        const int promptsBefore = service->promptsShown();
        const int dismissalsBefore = service->dismissals();
        EXPECT_GT(runKeyAction(action.run), 1) << "the window's timers fired during the wait";
        EXPECT_EQ(service->promptsShown(), promptsBefore + 1);
        EXPECT_EQ(service->dismissals(), dismissalsBefore + 1);
        EXPECT_EQ(h.m().keyError(), std::optional<QString>(StatusTexts::keychainCancelled));
        EXPECT_EQ(h.m().status(), StatusTexts::keychainCancelled);
        EXPECT_FALSE(h.m().hasKey());
    }
}

// Quitting while the prompt waits: the model ends without waiting for the store's call, which
// later ends on its own, its answer going nowhere.
TEST_F(NeverCompletingPrompt, TheModelEndsWithoutWaitingForTheStore)
{
    h.m().saveKey(u"xai-never-stored"_s);
    ASSERT_TRUE(processEventsUntil([&] { return service->promptsShown() == 1; }));
    h.model.reset();
    EXPECT_FALSE(workers.allFinished()) << "the model waited for the store's call";
    EXPECT_TRUE(processEventsUntil([&] { return workers.allFinished(); }, 30000));
    EXPECT_EQ(service->dismissals(), 1);
}

}

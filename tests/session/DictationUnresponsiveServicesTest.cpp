// Services that take a connection or a call and then never answer: the window must stay
// responsive while the session or the key action waits for them, and the wait must end with the
// usual outcome and text.
#include "ModelHarness.h"
#include "PrivateBus.h"
#include "PulseAudioInputFactory.h"
#include "SecretServiceStore.h"
#include "SilentSecretService.h"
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

// The model's store reaches a private bus whose Secret Service takes each call and never answers.
class UnresponsiveSecretService : public ::testing::Test
{
protected:
    PrivateBus bus;
    std::unique_ptr<SilentSecretService> service;
    platform::SecretServiceStore store;
    ModelHarness h;

    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty());
        // Before anything in this process opens the session bus, which is then kept for good.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        service = std::make_unique<SilentSecretService>(bus.connect(u"silent-secret-service"_s));
        ASSERT_TRUE(service->isServing());
        h.platform = [this] { return h.fakes.platform(store); };
        h.create(false);
    }
};

struct KeyAction
{
    const char *name;
    std::function<bool(DictationModel &)> run; // what the action returned
    bool returns;
};

TEST_F(UnresponsiveSecretService, KeyActionsGiveUpWellBeforeTheBusTimeOutWithTheirUsualText)
{
    const KeyAction actions[] = {
        {"save", [](DictationModel &m) { return m.saveKey(u"xai-never-stored"_s); }, false},
        {"retry access", [](DictationModel &m) { m.restoreKey(); return m.hasKey(); }, false},
    };
    for (const KeyAction &action : actions) {
        SCOPED_TRACE(action.name);
        const int callsBefore = service->callsTaken();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(action.run(h.m()), action.returns);
        // D-Bus's own limit is 25 seconds per call; the store's calls end long before one such wait.
        EXPECT_LT(clock.elapsed(), 20000);
        // The stand-in takes its calls on this thread, once the action has let go of it.
        EXPECT_TRUE(processEventsUntil([&] { return service->callsTaken() > callsBefore; }))
            << "the store never reached the silent service";
        EXPECT_EQ(h.m().keyError(), std::optional<QString>(keychainBlocked));
        EXPECT_EQ(h.m().status(), keychainBlocked);
        EXPECT_FALSE(h.m().hasKey());
        EXPECT_FALSE(h.m().keyIsPersistent());
    }
}

}

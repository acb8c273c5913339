// The end of what the user said survives a stop that comes right after it: the whole dictation
// through DictationModel with the real PulseAudio input on a pipe source of the test's own and
// the real web-socket adapter over TLS to the local peers, on the own-key and the subscription
// routes. The kept recording, the streamed audio and the retry's upload all hold the whole tone.
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "subscription/SubscriptionAccount.h"
#include "AudioSignals.h"
#include "PipeMicrophone.h"
#include "PrivateSoundServer.h"
#include "PulseAudioInput.h"
#include "QtWebSocketFactory.h"
#include "RelayServicePeer.h"
#include "SpeechServicePeer.h"
#include "TestDictationPlatform.h"
#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

namespace {

// Upper bound in milliseconds for each wait on the event loop below, so a step that never ends
// fails its assertion instead of hanging the run.
constexpr int waitMs = 15000;
// Length of the played tone in seconds; the kept recording, the streamed audio and the retry's
// upload are each measured against it.
constexpr double toneSeconds = 0.3;
// One fragment of the sound server's: what a stop may leave unsent.
constexpr double tolerance = 0.02;

// Which way the dictation travels: straight to the speech peer with a key for the session, or
// through the relay peer after a subscription sign-in.
enum class Route { ownKey, subscription };

// Gives each instantiated test its readable suffix in gtest's output.
std::string routeName(const ::testing::TestParamInfo<Route> &info)
{
    return info.param == Route::ownKey ? "ownKey" : "subscription";
}

// Each recording on its own connection to the test's sound server.
class SoundServerInputs final : public platform::AudioInputFactory
{
public:
    explicit SoundServerInputs(QByteArray server) : m_server(std::move(server)) {}
    // Each call makes a new PulseAudioInput on the server address given at construction, so every
    // recording opens its own connection.
    std::unique_ptr<platform::AudioInput> createInput() override
    {
        return std::make_unique<platform::PulseAudioInput>(m_server);
    }

private:
    QByteArray m_server;
};

double toneLength(const QByteArray &pcm)
{
    return double(AudioSignals::loudSpan(AudioSignals::pcmSamples(pcm), 0.25).length()) / 16000;
}

class LastWords : public ::testing::TestWithParam<Route>
{
protected:
    // Skips outside the test script's environment, checks the sound server and pipe microphone,
    // builds the configuration for the route, makes the model and then gives it a credential for
    // that route.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VOXTREL_TEST_PULSE_SERVER"))
            GTEST_SKIP() << "needs the environment of scripts/test.sh";
        ASSERT_TRUE(sound.isReady());
        ASSERT_TRUE(microphone.isReady());

        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        // The local peers' client TLS settings, so the real web-socket adapter's handshake with
        // them succeeds.
        configuration.tls = SpeechServicePeer::clientTls();
        if (GetParam() == Route::ownKey) {
            speechPeer = std::make_unique<SpeechServicePeer>();
            configuration.apiHost = speechPeer->apiHost();
        } else {
            relay = std::make_unique<RelayServicePeer>();
            configuration.apiHost = u"127.0.0.1:9"_s; // the own-key route must not be taken
            configuration.serviceURL = relay->baseURL();
        }
        // Every port is a double from `fakes` except audio inputs and web sockets, which are the
        // real adapters held by this fixture.
        const DictationPlatform platform{fakes.microphone, fakes.workspace, fakes.programActivation, fakes.clipboard,
                                         fakes.accessibility, fakes.pasteKeys, inputs, webSockets,
                                         fakes.clock, fakes.secrets, fakes.browser, fakes.saveDialog,
                                         fakes.blockingCalls};
        // Nothing is written to preferences and no saved key is loaded at start, so the only
        // credential is the one the steps below hand in.
        model = std::make_unique<DictationModel>(platform, preferences,
                                                 DictationModel::Options{.persistPreferences = false,
                                                                         .configuration = configuration,
                                                                         .restoreCredential = false,
                                                                         .credentialLoader = {}});
        if (GetParam() == Route::ownKey) {
            ASSERT_TRUE(model->useKeyForSession(u"test-key"_s));
        } else {
            model->setUseSubscription(true);
            // Signs in by asking for a code and verifying it, waiting after each call until the
            // account stops loading; the account's message is printed if sign-in fails.
            SubscriptionAccount &account = *model->subscription();
            account.requestCode(u"ada@example.com"_s);
            ASSERT_TRUE(processEventsUntil([&] { return !account.loading(); }, waitMs));
            account.verify(u"123456"_s);
            ASSERT_TRUE(processEventsUntil([&] { return !account.loading(); }, waitMs));
            ASSERT_TRUE(account.signedIn()) << account.message().toStdString();
        }
    }

    // The peer that receives the audio on either route: the relay's own speech peer, or the direct
    // one; valid only after SetUp made one of them.
    SpeechServicePeer &speech() { return relay ? relay->speech() : *speechPeer; }

    // Members are built in declaration order, so the sound server exists before the microphone and
    // inputs that use its address, and the model, declared last, is destroyed before the peers and
    // server.
    PrivateSoundServer sound{SoundServer::pulseAudio, {}};
    PipeMicrophone microphone{sound};
    SoundServerInputs inputs{sound.address()};
    TestDictationPlatform fakes;
    platform::QtWebSocketFactory webSockets{SpeechServicePeer::clientTls()};
    QTemporaryDir folder;
    // The settings file lives in the temporary folder, declared just above so it exists first,
    // which keeps the test off any real configuration.
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    PreferenceStore preferences{settings};
    std::unique_ptr<SpeechServicePeer> speechPeer;
    std::unique_ptr<RelayServicePeer> relay;
    std::unique_ptr<DictationModel> model;
};

// Runs the test once per route, named by routeName.
INSTANTIATE_TEST_SUITE_P(Routes, LastWords, ::testing::Values(Route::ownKey, Route::subscription), routeName);

} // namespace

TEST_P(LastWords, AStopRightAfterTheSpeechKeepsItWholeStreamedKeptAndRetried)
{
    // The first toggle starts a session; the wait ends only once the model reports recording,
    // printing its status otherwise.
    model->toggle();
    ASSERT_TRUE(processEventsUntil([&] { return model->phase() == Phase::recording; }, waitMs))
        << model->status().toStdString();
    // The leading quarter second is silence, so the tone is not at the very start of what is
    // recorded.
    std::vector<float> signal(size_t(PipeMicrophone::sampleRate / 4), 0.0f); // a quarter second first
    // The sample count is toneSeconds times the microphone's rate, which makes the tone last
    // toneSeconds.
    const auto tone = AudioSignals::sine(1000, 0.5, PipeMicrophone::sampleRate,
                                         qsizetype(toneSeconds * PipeMicrophone::sampleRate));
    signal.insert(signal.end(), tone.begin(), tone.end());
    microphone.play(std::move(signal));
    // The stop follows as soon as the pipe has played everything, so only the tone's tail lies
    // between the last sample and the stop.
    ASSERT_TRUE(microphone.waitUntilPlayed());
    model->toggle(); // the user stops as the last word ends
    // Idle means the session has ended, streaming included, so the peer's record is complete when
    // it is read.
    ASSERT_TRUE(processEventsUntil([&] { return model->phase() == Phase::idle; }, waitMs))
        << model->status().toStdString();

    const QByteArray kept = model->pcm();
    EXPECT_NEAR(toneLength(kept), toneSeconds, tolerance) << "the kept recording";
    // Exactly one stream: the dictation opened a single connection, and its audio must equal the
    // kept bytes exactly.
    ASSERT_EQ(speech().streams().size(), 1);
    EXPECT_EQ(speech().streams().constFirst().audio(), kept) << "the streamed audio";

    // The retry uploads the kept recording once; the peer must find nothing wrong with the request
    // and receive byte for byte the same audio.
    model->retry();
    ASSERT_TRUE(processEventsUntil([&] { return !model->busy(); }, waitMs)) << model->status().toStdString();
    ASSERT_EQ(speech().uploads().size(), 1);
    EXPECT_TRUE(speech().uploads().constFirst().problems.isEmpty());
    EXPECT_EQ(speech().uploads().constFirst().audio, kept) << "the retry's upload";
}

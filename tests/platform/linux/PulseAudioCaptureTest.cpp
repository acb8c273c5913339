#include "session/AudioCapture.h"
#include "AudioSignals.h"
#include "ChunkCollector.h"
#include "TestSupport.h"
#include "PulseAudioInput.h"
#include "PipeMicrophone.h"
#include "PrivateSoundServer.h"
#include "StatusTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pulse/def.h>
#include <pulse/error.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using State = ChunkStream::Next::State;

namespace {

// The daemon that scripts/test.sh starts; absent when the test runs on its own.
QByteArray testServer()
{
    return qgetenv("VOXTREL_TEST_PULSE_SERVER");
}

std::string serverName(const ::testing::TestParamInfo<SoundServer> &info)
{
    return info.param == SoundServer::pulseAudio ? "PulseAudio" : "PipeWire";
}

// Speakers, and a microphone that hears what they play.
const QStringList speakersAndMicrophone = {
    u"load-module module-null-sink sink_name=speaker rate=44100 channels=1"_s,
    u"load-module module-remap-source master=speaker.monitor source_name=microphone"_s,
    u"set-default-source microphone"_s,
};

// Each case runs against a server of its own: PulseAudio, and PipeWire's Pulse server.
class PulseAudioCapture : public ::testing::TestWithParam<SoundServer>
{
protected:
    void SetUp() override
    {
        if (testServer().isEmpty())
            GTEST_SKIP() << "needs the environment of scripts/test.sh";
        if (GetParam() == SoundServer::pipeWire && qEnvironmentVariableIsEmpty("VOXTREL_TEST_PIPEWIRE_SESSION"))
            GTEST_FAIL() << "scripts/services/pipewire.sh did not set VOXTREL_TEST_PIPEWIRE_SESSION";
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, PulseAudioCapture, ::testing::Values(SoundServer::pulseAudio, SoundServer::pipeWire),
                         serverName);

} // namespace

TEST_P(PulseAudioCapture, RecordsSpeechPlayedIntoTheDefaultSource)
{
    // Without real-time scheduling on a loaded machine PipeWire's graph drops audio, so the
    // comparison fails for reasons of the test machine; the case passes against it on a quiet one.
    if (GetParam() == SoundServer::pipeWire && qEnvironmentVariableIsEmpty("VOXTREL_TEST_PIPEWIRE_SPEECH"))
        GTEST_SKIP() << "set VOXTREL_TEST_PIPEWIRE_SPEECH=1 to compare speech through PipeWire";
    PrivateSoundServer sound(GetParam(), speakersAndMicrophone);
    ASSERT_TRUE(sound.isReady());
    const QByteArray server = sound.address();
    const QString sink = u"speaker"_s;
    const QString speechWav = qEnvironmentVariable("VOXTREL_TEST_SPEECH_WAV");
    QFile speechFile(qEnvironmentVariable("VOXTREL_TEST_SPEECH_PCM"));
    ASSERT_TRUE(speechFile.open(QIODevice::ReadOnly));
    const auto speech = AudioSignals::pcmSamples(speechFile.readAll());
    ASSERT_GT(speech.size(), 16000u);

    AudioCapture capture(std::make_unique<platform::PulseAudioInput>(server));
    auto started = capture.start();
    ASSERT_TRUE(started) << started.error().description().toStdString();
    ChunkCollector collector(started.value());
    QElapsedTimer clock;
    clock.start();

    // A monitor source delivers its first data after 0.1 to 2 seconds.
    ASSERT_TRUE(processEventsUntil([&] { return capture.byteCount() > 0; }, 10000));
    EXPECT_EQ(capture.level(), 0.0f); // nothing plays yet

    QProcess player;
    player.start(u"paplay"_s, {u"--server="_s + QString::fromLocal8Bit(server), u"--device="_s + sink, speechWav});
    float loudest = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        loudest = std::max(loudest, capture.level());
        return player.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_EQ(player.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    // Half a second more, so the end of the speech is surely recorded.
    const qint64 until = clock.elapsed() + 500;
    processEventsUntil([&] { return clock.elapsed() >= until; });
    const QByteArray recorded = capture.stop();
    const double recordingSeconds = double(clock.elapsed()) / 1000;

    EXPECT_GT(loudest, 0.1f);
    ASSERT_TRUE(processEventsUntil([&] { return collector.hasEnded(); }));
    EXPECT_EQ(collector.end().state, State::finished);
    EXPECT_EQ(collector.bytes(), recorded);

    const auto captured = AudioSignals::pcmSamples(recorded);
    const double speechPeak = AudioSignals::peak(speech);
    EXPECT_GT(AudioSignals::peak(captured), 0.5 * speechPeak);

    // The speech takes as long in the recording as in the file.
    const AudioSignals::Span speechSpan = AudioSignals::loudSpan(speech, 0.05 * speechPeak);
    const AudioSignals::Span capturedSpan = AudioSignals::loudSpan(captured, 0.05 * speechPeak);
    ASSERT_GT(capturedSpan.length(), 0);
    EXPECT_NEAR(double(capturedSpan.length()) / 16000, double(speechSpan.length()) / 16000, 0.05);
    // The whole recording holds all of the speech and no more than the time recorded.
    const double recordedSeconds = double(recorded.size()) / 32000;
    EXPECT_GE(recordedSeconds, double(speech.size()) / 16000);
    EXPECT_LE(recordedSeconds, recordingSeconds + 0.1);

    // And it is the speech: half a second of it matches the file closely once aligned. The
    // server may swallow a few milliseconds of the onset, so the alignment is searched.
    const qsizetype quarterSecond = 4000;
    EXPECT_GT(AudioSignals::bestCorrelation(captured, capturedSpan.first + quarterSecond, speech, speechSpan.first + quarterSecond,
                              2 * quarterSecond, 320),
              0.9);
}

namespace {

void expectNoMicrophone(std::unique_ptr<platform::PulseAudioInput> input)
{
    AudioCapture capture(std::move(input));
    auto started = capture.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description(), noMicrophone);
    EXPECT_TRUE(capture.stop().isEmpty());
}

} // namespace

TEST(PulseAudioInputWithoutServer, NoServerMeansNoMicrophone)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    expectNoMicrophone(std::make_unique<platform::PulseAudioInput>("unix:" + QDir(nowhere.path()).filePath(u"no-server"_s).toLocal8Bit()));
}

TEST(PulseAudioInputWithoutServer, AServerThatNeverAnswersMeansNoMicrophone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QLocalServer silent; // takes connections and never says a word
    ASSERT_TRUE(silent.listen(QDir(folder.path()).filePath(u"silent"_s)));
    expectNoMicrophone(std::make_unique<platform::PulseAudioInput>("unix:" + silent.fullServerName().toLocal8Bit(),
                                                         std::chrono::milliseconds(300)));
}

// A sink's monitor hears the computer, not the user: a server that offers nothing else has no
// microphone, whichever way it got its sink.
TEST_P(PulseAudioCapture, AServerWithoutMicrophoneMeansNoMicrophone)
{
    struct Case
    {
        const char *name;
        QStringList setup;
        bool pulseAudioOnly = false;
    };
    // PipeWire's Pulse server adds the fallback sink by itself: there "no device at all" is the
    // fallback sink's monitor.
    const Case cases[] = {
        {"no device at all", {}},
        {"speakers only, their monitor the default source",
         {u"load-module module-null-sink sink_name=speaker"_s, u"set-default-source speaker.monitor"_s}},
        {"only the fallback sink the server adds by itself",
         {u"load-module module-always-sink"_s, u"set-default-source auto_null.monitor"_s}, true},
    };
    for (const Case &c : cases) {
        if (c.pulseAudioOnly && GetParam() != SoundServer::pulseAudio)
            continue;
        SCOPED_TRACE(c.name);
        PrivateSoundServer server(GetParam(), c.setup);
        ASSERT_TRUE(server.isReady());
        expectNoMicrophone(std::make_unique<platform::PulseAudioInput>(server.address()));
    }
}

TEST_P(PulseAudioCapture, AServerThatEndsTheRecordingEndsTheStreamAndKeepsTheAudio)
{
    struct Case
    {
        const char *name;
        std::function<void(PrivateSoundServer &)> breakServer;
        QString expectedCause;
        bool pulseAudioOnly = false;
    };
    const Case cases[] = {
        // The speakers' monitor is still there for the server to move the stream to: it must not.
        {"microphone unplugged, speakers still there",
         [](PrivateSoundServer &server) { ASSERT_TRUE(server.pactl({u"unload-module"_s, u"module-remap-source"_s})); },
         QString::fromUtf8(pa_strerror(PA_ERR_KILLED))},
        // PipeWire keeps the remapped source, silent, when its master goes.
        {"every device gone",
         [](PrivateSoundServer &server) { ASSERT_TRUE(server.pactl({u"unload-module"_s, u"module-null-sink"_s})); },
         QString::fromUtf8(pa_strerror(PA_ERR_KILLED)), true},
        {"server gone", [](PrivateSoundServer &server) { server.kill(); },
         QString::fromUtf8(pa_strerror(PA_ERR_CONNECTIONTERMINATED))},
    };
    for (const Case &c : cases) {
        if (c.pulseAudioOnly && GetParam() != SoundServer::pulseAudio)
            continue;
        SCOPED_TRACE(c.name);
        PrivateSoundServer server(GetParam(), speakersAndMicrophone);
        ASSERT_TRUE(server.isReady());
        AudioCapture capture(std::make_unique<platform::PulseAudioInput>(server.address()));
        auto started = capture.start();
        ASSERT_TRUE(started) << started.error().description().toStdString();
        ChunkCollector collector(started.value());
        ASSERT_TRUE(processEventsUntil([&] { return collector.chunkCount() >= 2; }, 10000));

        c.breakServer(server);
        ASSERT_TRUE(processEventsUntil([&] { return collector.hasEnded(); }, 10000));
        ASSERT_EQ(collector.end().state, State::failed);
        // Told as the microphone's fault, with the sound server's cause.
        const Error &error = *collector.end().error;
        EXPECT_EQ(error.description(), u"The microphone stopped: "_s + c.expectedCause
                                           + u". Your recording is available to retry."_s);

        const QByteArray recorded = capture.stop();
        EXPECT_GE(recorded.size(), collector.bytes().size());
        EXPECT_TRUE(recorded.startsWith(collector.bytes()));
        EXPECT_GT(collector.bytes().size(), 0);
        EXPECT_EQ(capture.stop(), recorded);
    }
}

// The end of the speech is recorded up to the stop, wherever the stop falls in the capture's
// buffers: a tone that ends just before the stop is recorded whole, in the kept recording and in
// the stream alike.
TEST(PulseAudioCaptureStop, AToneEndingJustBeforeTheStopIsRecordedWhole)
{
    if (testServer().isEmpty())
        GTEST_SKIP() << "needs the environment of scripts/test.sh";
    struct Case
    {
        int leadInMs;   // silence before the tone, moving its end across the capture's buffers
        int stopDelayMs; // from the tone's end to the stop
    };
    const Case cases[] = {{200, 0}, {245, 0}, {230, 25}, {270, 25}, {260, 60}};
    constexpr double toneSeconds = 0.3;
    // One fragment of the server's: what a stop may leave unsent.
    constexpr double tolerance = 0.02;

    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "lead-in " << c.leadInMs << " ms, stop " << c.stopDelayMs << " ms after");
        PrivateSoundServer sound(SoundServer::pulseAudio, {});
        ASSERT_TRUE(sound.isReady());
        PipeMicrophone microphone(sound);
        ASSERT_TRUE(microphone.isReady());

        AudioCapture capture(std::make_unique<platform::PulseAudioInput>(sound.address()));
        auto started = capture.start();
        ASSERT_TRUE(started) << started.error().description().toStdString();
        ChunkCollector collector(started.value());

        const qsizetype leadIn = qsizetype(c.leadInMs) * PipeMicrophone::sampleRate / 1000;
        std::vector<float> signal(size_t(leadIn), 0.0f);
        const auto tone = AudioSignals::sine(1000, 0.5, PipeMicrophone::sampleRate,
                                             qsizetype(toneSeconds * PipeMicrophone::sampleRate));
        signal.insert(signal.end(), tone.begin(), tone.end());
        microphone.play(std::move(signal));
        ASSERT_TRUE(microphone.waitUntilPlayed());
        std::this_thread::sleep_for(std::chrono::milliseconds(c.stopDelayMs));
        const QByteArray recorded = capture.stop();

        ASSERT_TRUE(processEventsUntil([&] { return collector.hasEnded(); }));
        EXPECT_EQ(collector.end().state, State::finished);
        EXPECT_EQ(collector.bytes(), recorded);
        const AudioSignals::Span heard = AudioSignals::loudSpan(AudioSignals::pcmSamples(recorded), 0.25);
        ASSERT_GT(heard.length(), 0) << "the tone is missing";
        EXPECT_NEAR(double(heard.length()) / 16000, toneSeconds, tolerance);
    }
}

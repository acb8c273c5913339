#include "session/AudioCapture.h"
#include "AudioSignals.h"
#include "ChunkCollector.h"
#include "TestSupport.h"
#include "PulseAudioInput.h"
#include "StatusTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pulse/def.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using State = ChunkStream::Next::State;

namespace {

// The daemon that scripts/test.sh starts; absent when the test runs on its own.
QByteArray testServer()
{
    return qgetenv("VOXTREL_TEST_PULSE_SERVER");
}

// A PulseAudio daemon of the test's own, for cases that break the server.
class PrivateSoundServer
{
public:
    explicit PrivateSoundServer(const QStringList &scriptLines)
        : m_dir(QDir(QString::fromLocal8Bit(qgetenv("VOXTREL_TEST_RUNTIME"))).filePath(u"pulse-XXXXXX"_s))
    {
        QDir root(m_dir.path());
        for (const char *folder : {"home", "config", "run"})
            root.mkpath(QString::fromLatin1(folder));
        QFile script(root.filePath(u"server.pa"_s));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("load-module module-native-protocol-unix auth-anonymous=1 socket="
                     + root.filePath(u"native"_s).toLocal8Bit() + '\n');
        for (const QString &line : scriptLines)
            script.write(line.toLocal8Bit() + '\n');
        script.close();

        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
        environment.insert(u"HOME"_s, root.filePath(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.start(u"pulseaudio"_s,
                       {u"-n"_s, u"-F"_s, script.fileName(), u"--daemonize=no"_s, u"--exit-idle-time=-1"_s,
                        u"--system=false"_s, u"--realtime=no"_s, u"--high-priority=no"_s, u"--use-pid-file=no"_s,
                        u"--log-target=file:"_s + root.filePath(u"pulseaudio.log"_s)});
        m_daemon.waitForStarted();
        processEventsUntil([this] { return pactl({u"info"_s}); }, 10000);
    }

    ~PrivateSoundServer() { kill(); }

    QByteArray address() const { return "unix:" + QDir(m_dir.path()).filePath(u"native"_s).toLocal8Bit(); }
    bool isRunning() const { return m_daemon.state() == QProcess::Running; }

    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const
    {
        QProcess process;
        process.start(u"pactl"_s, QStringList{u"--server="_s + QString::fromLocal8Bit(address())} + arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return false;
        if (output)
            *output = process.readAllStandardOutput();
        return true;
    }

    void kill()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

const QStringList nullSinkAsDefaultSource = {
    u"load-module module-null-sink sink_name=speaker rate=44100 channels=1"_s,
    u"set-default-source speaker.monitor"_s,
};

struct Span
{
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype length() const { return first < 0 ? 0 : last - first + 1; }
};

// From the first to the last sample louder than `threshold`.
Span loudSpan(const std::vector<double> &samples, double threshold)
{
    Span span;
    for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
        if (std::abs(samples[size_t(i)]) > threshold) {
            if (span.first < 0)
                span.first = i;
            span.last = i;
        }
    }
    return span;
}

// The best normalised correlation of `b` against `a`, over shifts of up to `maxShift` samples
// around their aligned starts.
double bestCorrelation(const std::vector<double> &a, qsizetype aStart, const std::vector<double> &b,
                       qsizetype bStart, qsizetype length, qsizetype maxShift)
{
    double best = -1;
    for (qsizetype shift = -maxShift; shift <= maxShift; ++shift) {
        double dot = 0, normA = 0, normB = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const qsizetype ai = aStart + shift + i, bi = bStart + i;
            if (ai < 0 || ai >= qsizetype(a.size()) || bi >= qsizetype(b.size()))
                continue;
            dot += a[size_t(ai)] * b[size_t(bi)];
            normA += a[size_t(ai)] * a[size_t(ai)];
            normB += b[size_t(bi)] * b[size_t(bi)];
        }
        if (normA > 0 && normB > 0)
            best = std::max(best, dot / std::sqrt(normA * normB));
    }
    return best;
}

} // namespace

TEST(PulseAudioCapture, RecordsSpeechPlayedIntoTheDefaultSource)
{
    const QByteArray server = testServer();
    if (server.isEmpty())
        GTEST_SKIP() << "needs the PulseAudio daemon that scripts/test.sh starts";
    const QString sink = qEnvironmentVariable("VOXTREL_TEST_PULSE_SINK");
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
    const Span speechSpan = loudSpan(speech, 0.05 * speechPeak);
    const Span capturedSpan = loudSpan(captured, 0.05 * speechPeak);
    ASSERT_GT(capturedSpan.length(), 0);
    EXPECT_NEAR(double(capturedSpan.length()) / 16000, double(speechSpan.length()) / 16000, 0.05);
    // The whole recording holds all of the speech and no more than the time recorded.
    const double recordedSeconds = double(recorded.size()) / 32000;
    EXPECT_GE(recordedSeconds, double(speech.size()) / 16000);
    EXPECT_LE(recordedSeconds, recordingSeconds + 0.1);

    // And it is the speech: half a second of it matches the file closely once aligned. The
    // server may swallow a few milliseconds of the onset, so the alignment is searched.
    const qsizetype quarterSecond = 4000;
    EXPECT_GT(bestCorrelation(captured, capturedSpan.first + quarterSecond, speech, speechSpan.first + quarterSecond,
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

TEST(PulseAudioCapture, NoServerMeansNoMicrophone)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    expectNoMicrophone(std::make_unique<platform::PulseAudioInput>("unix:" + QDir(nowhere.path()).filePath(u"no-server"_s).toLocal8Bit()));
}

TEST(PulseAudioCapture, AServerThatNeverAnswersMeansNoMicrophone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QLocalServer silent; // takes connections and never says a word
    ASSERT_TRUE(silent.listen(QDir(folder.path()).filePath(u"silent"_s)));
    expectNoMicrophone(std::make_unique<platform::PulseAudioInput>("unix:" + silent.fullServerName().toLocal8Bit(),
                                                         std::chrono::milliseconds(300)));
}

TEST(PulseAudioCapture, AServerWithoutSourceMeansNoMicrophone)
{
    if (testServer().isEmpty())
        GTEST_SKIP() << "needs the environment of scripts/test.sh";
    PrivateSoundServer server({});
    ASSERT_TRUE(server.pactl({u"info"_s}));
    expectNoMicrophone(std::make_unique<platform::PulseAudioInput>(server.address()));
}

TEST(PulseAudioCapture, AServerThatEndsTheRecordingEndsTheStreamAndKeepsTheAudio)
{
    if (testServer().isEmpty())
        GTEST_SKIP() << "needs the environment of scripts/test.sh";
    struct Case
    {
        const char *name;
        std::function<void(PrivateSoundServer &)> breakServer;
        int expectedCode;
    };
    const Case cases[] = {
        {"source removed, as when a microphone is unplugged",
         [](PrivateSoundServer &server) { ASSERT_TRUE(server.pactl({u"unload-module"_s, u"module-null-sink"_s})); },
         PA_ERR_KILLED},
        {"server gone", [](PrivateSoundServer &server) { server.kill(); }, PA_ERR_CONNECTIONTERMINATED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSoundServer server(nullSinkAsDefaultSource);
        ASSERT_TRUE(server.isRunning());
        AudioCapture capture(std::make_unique<platform::PulseAudioInput>(server.address()));
        auto started = capture.start();
        ASSERT_TRUE(started) << started.error().description().toStdString();
        ChunkCollector collector(started.value());
        ASSERT_TRUE(processEventsUntil([&] { return collector.chunkCount() >= 2; }, 10000));

        c.breakServer(server);
        ASSERT_TRUE(processEventsUntil([&] { return collector.hasEnded(); }, 10000));
        ASSERT_EQ(collector.end().state, State::failed);
        const Error &error = *collector.end().error;
        EXPECT_EQ(error.domain(), u"PulseAudio"_s);
        EXPECT_EQ(error.code(), c.expectedCode) << error.description().toStdString();

        const QByteArray recorded = capture.stop();
        EXPECT_GE(recorded.size(), collector.bytes().size());
        EXPECT_TRUE(recorded.startsWith(collector.bytes()));
        EXPECT_GT(collector.bytes().size(), 0);
        EXPECT_EQ(capture.stop(), recorded);
    }
}

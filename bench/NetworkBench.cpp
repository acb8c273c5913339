// Network figures against the local speech peer over TLS on 127.0.0.1:
// - from "transcript.done" leaving the peer to the final text being on the clipboard, through
//   DictationModel with the real web-socket adapter and the real clipboard, beside a bare
//   QWebSocket receiving the same event in the same run (the floor);
// - from stop() to {"type":"audio.done"} handed to the transport with 2000 chunks buffered.
// Latencies are medians over many sessions (counter "median_us"); the peer stamps the event
// just before it hands it to its socket, both sides read the same steady clock.
#include "BenchFigures.h"
#include "session/DictationModel.h"
#include "FakeAccessibilityTrust.h"
#include "FakeApplicationWorkspace.h"
#include "FakeAudioInput.h"
#include "FakeMicrophonePermission.h"
#include "FakePasteKeyPoster.h"
#include "FakeProgramActivation.h"
#include "FakeSaveDialog.h"
#include "FakeSecretStore.h"
#include "session/PreferenceStore.h"
#include "RecordingUrlOpener.h"
#include "SpeechServicePeer.h"
#include "SystemClock.h"
#include "QtClipboard.h"
#include "QtWebSocketFactory.h"
#include "ThreadPoolBlockingCalls.h"

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

namespace {

// Callers treat 0 as "not stamped yet", so every stamp in this file comes from here and is
// compared against 0 or against another stamp from here.
qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lets the event loop sleep until `condition` holds; socket activity wakes it at once.
bool runUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    // An already-true condition returns without spinning up a nested loop.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    // Polled every millisecond as well, for conditions that change without socket activity; the
    // figures are stamped inside callbacks, so the poll period only lengthens the wait, not the
    // measurement.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked again so that a timeout and success are told apart by the condition itself, not by
    // which timer quit the loop.
    return condition();
}


// The real clipboard, stamped when a write has gone through.
class StampedClipboard final : public platform::Clipboard
{
public:
    // Overwritten on each successful write and left alone on a failed one, so a stale stamp from
    // an earlier session stays older than the new `transcript.done` and is caught by
    // `doneToClipboard`.
    qint64 writtenAt = 0;

    void clear() override { m_clipboard.clear(); }
    bool writeText(const QString &text) override
    {
        const bool written = m_clipboard.writeText(text);
        if (written)
            writtenAt = steadyNanoseconds();
        return written;
    }

private:
    platform::QtClipboard m_clipboard;
};

// The real connections, stamped when a text message has been handed to the transport.
class StampedWebSockets final : public platform::WebSocketFactory
{
public:
    // Shared by every connection through a reference; `stopToAudioDoneWithFullBuffer` sets it back
    // to 0 just before each stop.
    qint64 textSentAt = 0;

    explicit StampedWebSockets(const QSslConfiguration &tls) : m_factory(tls) {}

    std::unique_ptr<platform::WebSocketConnection> createConnection() override
    {
        return std::make_unique<Connection>(m_factory.createConnection(), textSentAt);
    }

private:
    class Connection final : public platform::WebSocketConnection
    {
    public:
        // Keeps a reference to the factory's `textSentAt`, so the factory must outlive each
        // connection it makes.
        Connection(std::unique_ptr<platform::WebSocketConnection> inner, qint64 &textSentAt)
            : m_inner(std::move(inner)), m_textSentAt(textSentAt)
        {
        }
        void open(const QNetworkRequest &request) override { m_inner->open(request); }
        void sendBinary(const QByteArray &data, Completion done) override { m_inner->sendBinary(data, std::move(done)); }
        void sendText(const QString &text, Completion done) override
        {
            // Stamped in the completion, once the transport has reported the message handed over,
            // whatever the result; every text message overwrites the stamp.
            m_inner->sendText(text, [this, done = std::move(done)](Result<void> result) {
                m_textSentAt = steadyNanoseconds();
                done(result);
            });
        }
        void receive(MessageHandler handler) override { m_inner->receive(std::move(handler)); }
        std::optional<int> handshakeStatus() const override { return m_inner->handshakeStatus(); }
        void close(int code) override { m_inner->close(code); }

    private:
        std::unique_ptr<platform::WebSocketConnection> m_inner;
        qint64 &m_textSentAt;
    };

    platform::QtWebSocketFactory m_factory;
};

// One model on the real network, clipboard and clock, with a fake microphone.
class Bench
{
public:
    // Members are destroyed in reverse order, so the model, declared last, goes before the peer
    // and the platform pieces it holds references to.
    SpeechServicePeer peer;
    FakeMicrophonePermission microphone;
    FakeApplicationWorkspace workspace;
    FakeProgramActivation programActivation;
    StampedClipboard clipboard;
    FakeAccessibilityTrust accessibility;
    FakePasteKeyPoster pasteKeys;
    FakeAudioInputFactory audioInputs;
    StampedWebSockets webSockets{SpeechServicePeer::clientTls()};
    SystemClock clock;
    FakeSecretStore secrets;
    RecordingUrlOpener browser;
    FakeSaveDialog saveDialog;
    platform::ThreadPoolBlockingCalls blockingCalls;
    QTemporaryDir folder;
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    PreferenceStore preferences{settings};
    std::unique_ptr<DictationModel> model;
    // One buffer as the desktop's input delivers it: 4096 frames at 48 kHz.
    std::vector<float> buffer = std::vector<float>(4096);

    Bench()
    {
        audioInputs.control->format = {48000, 1, platform::AudioFormat::SampleType::float32};
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
        // Build defaults, pointed at the local peer and trusting its certificate.
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        configuration.apiHost = peer.apiHost();
        configuration.tls = SpeechServicePeer::clientTls();
        model = std::make_unique<DictationModel>(
            DictationPlatform{microphone, workspace, programActivation, clipboard, accessibility, pasteKeys,
                              audioInputs, webSockets, clock, secrets, browser, saveDialog, blockingCalls},
            preferences, DictationModel::Options{.persistPreferences = false, .configuration = configuration,
                                                 .restoreCredential = false, .credentialLoader = {}});
        // A session-only key with `restoreCredential` off, so no secret store is read and nothing
        // is persisted.
        model->useKeyForSession(u"test-key"_s);
    }
};

// Made on first use and gone before the application object.
std::unique_ptr<Bench> sharedBench;

// First called inside a benchmark, so after `main` has made the `QApplication` that the Qt members
// need.
Bench &bench()
{
    if (!sharedBench)
        sharedBench = std::make_unique<Bench>();
    return *sharedBench;
}

void doneToClipboard(benchmark::State &state)
{
    Bench &b = bench();
    // An empty script leaves the peer's default behaviour for each stream.
    b.peer.setScript({});
    std::vector<double> samples;
    for (auto _ : state) {
        // One whole session per iteration: start, one buffer, stop, then wait for idle so the next
        // toggle starts fresh.
        b.model->toggle();
        if (!runUntil([&] { return b.model->phase() == Phase::recording; }))
            return state.SkipWithError("no recording");
        b.audioInputs.control->push(b.buffer);
        b.model->toggle();
        if (!runUntil([&] { return b.model->phase() == Phase::idle; }))
            return state.SkipWithError("the session did not complete");
        // The newest stream is this session's; a 0 stamp means the peer never sent
        // `transcript.done`.
        const qint64 sentAt = b.peer.streams().constLast().doneSentNanoseconds;
        if (sentAt == 0 || b.clipboard.writtenAt < sentAt)
            return state.SkipWithError("the final text was not written after transcript.done");
        // Nanoseconds to microseconds: a gap of 250000 ns gives 250 µs, reported to the library as
        // 0.00025 s.
        const double micros = double(b.clipboard.writtenAt - sentAt) / 1000.0;
        state.SetIterationTime(micros / 1e6);
        samples.push_back(micros);
    }
    state.counters["median_us"] = bench::median(samples);
}

void bareWebSocketReceive(benchmark::State &state)
{
    Bench &b = bench();
    b.peer.setScript({});
    std::vector<double> samples;
    for (auto _ : state) {
        QWebSocket socket;
        socket.setSslConfiguration(SpeechServicePeer::clientTls());
        QNetworkRequest request(QUrl(u"wss://%1/v1/stt"_s.arg(b.peer.apiHost())));
        request.setRawHeader("Authorization", "Bearer test-key");
        bool created = false;
        qint64 receivedAt = 0;
        // The first text is taken as `transcript.created` and answered with end-of-audio, so the
        // peer's reply, `transcript.done`, is the second text and the one stamped.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &) {
            if (!created) {
                created = true;
                socket.sendTextMessage(u"{\"type\":\"audio.done\"}"_s);
            } else if (receivedAt == 0) {
                receivedAt = steadyNanoseconds();
            }
        });
        socket.open(request);
        if (!runUntil([&] { return receivedAt != 0; }))
            return state.SkipWithError("no transcript.done");
        // Relies on this bare socket's stream being the peer's newest.
        const qint64 sentAt = b.peer.streams().constLast().doneSentNanoseconds;
        const double micros = double(receivedAt - sentAt) / 1000.0;
        state.SetIterationTime(micros / 1e6);
        samples.push_back(micros);
        socket.close();
        // Waits for the close so that one iteration's connection is gone before the next opens.
        runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    state.counters["median_us"] = bench::median(samples);
}

void stopToAudioDoneWithFullBuffer(benchmark::State &state)
{
    Bench &b = bench();
    // The peer withholds `transcript.created` until `releaseCreated`, so the pushed buffers pile
    // up unsent in the model.
    SpeechServicePeer::Script held;
    held.holdCreated = true;
    b.peer.setScript(held);
    // The chunk count comes from `Arg(2000)` in the registration below.
    const int chunks = int(state.range(0));
    std::vector<double> samples;
    for (auto _ : state) {
        // Counting streams first makes the wait below also require that the peer has seen this
        // session's connection.
        const qsizetype before = b.peer.streams().size();
        b.model->toggle();
        if (!runUntil([&] { return b.model->phase() == Phase::recording && b.peer.streams().size() > before; }))
            return state.SkipWithError("no recording");
        for (int i = 0; i < chunks; ++i)
            b.audioInputs.control->push(b.buffer);
        // Reset so that only a text sent after this stop can end the wait.
        b.webSockets.textSentAt = 0;
        const qint64 stoppedAt = steadyNanoseconds();
        b.model->toggle();
        // Released only after the stop, so the stop happens with every chunk still queued.
        b.peer.releaseCreated();
        if (!runUntil([&] { return b.webSockets.textSentAt != 0; }))
            return state.SkipWithError("no end-of-audio message");
        const double micros = double(b.webSockets.textSentAt - stoppedAt) / 1000.0;
        state.SetIterationTime(micros / 1e6);
        samples.push_back(micros);
        // The next iteration's toggle needs the model back at idle.
        if (!runUntil([&] { return b.model->phase() == Phase::idle; }))
            return state.SkipWithError("the session did not complete");
    }
    state.counters["median_us"] = bench::median(samples);
    state.counters["chunks"] = chunks;
}

}

// The bare socket runs first, beside the model run, so both latencies come from the same run and
// the same peer.
BENCHMARK(bareWebSocketReceive)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(doneToClipboard)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(stopToAudioDoneWithFullBuffer)->Arg(2000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Offscreen by default, while a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shared bench, with its peer and sockets, must go before the `QApplication` it was built
    // under.
    sharedBench.reset();
    // Closed sockets finish their close handshakes before the TLS backend goes away.
    QEventLoop loop;
    // Half a second of event loop for those close handshakes to run before the application object
    // is destroyed.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}

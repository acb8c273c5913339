// A 30-minute dictation driven at full speed through the real encoder (48 kHz buffers of 4096
// frames from the test input, as a desktop microphone delivers them), a timed whole-process run.
// Prints the resident memory of the idle model, the peak during the session against the size of
// the kept recording, and the time from the stop to the end-of-audio message when the chunk
// buffer is full (the socket took nothing for the last 1990 chunks).
#include "BenchFigures.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "TestDictationPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <cmath>
#include <deque>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

namespace {

constexpr int inputRate = 48000;
constexpr int framesPerBuffer = 4096;
constexpr int fullSeconds = 30 * 60 - 1; // the 30-minute limit itself ends the session
constexpr int heldChunks = 1990;              // the chunk buffer holds at most 2000


// A connection that takes every message (keeping only counts, so that the process's memory is
// the program's own), unless the bench holds the sends; completions and events arrive through the
// event loop, as from a transport.
// What the connections took; outlives each of them.
struct Traffic
{
    qint64 audioBytes = 0;
    std::chrono::steady_clock::time_point endOfAudioAt{};
};

class DiscardingSocket final : public platform::WebSocketConnection
{
public:
    explicit DiscardingSocket(Traffic &traffic) : m_traffic(traffic) {}

    void open(const QNetworkRequest &) override {}
    void sendBinary(const QByteArray &data, Completion done) override
    {
        m_traffic.audioBytes += data.size();
        complete(std::move(done));
    }
    void sendText(const QString &text, Completion done) override
    {
        if (text.contains(u"audio.done"_s))
            m_traffic.endOfAudioAt = std::chrono::steady_clock::now();
        complete(std::move(done));
    }
    void receive(MessageHandler handler) override { m_handler = std::move(handler); }
    std::optional<int> handshakeStatus() const override { return 101; }
    void close(int) override
    {
        m_handler = nullptr;
        m_held.clear();
    }

    void deliver(const QByteArray &json)
    {
        QMetaObject::invokeMethod(&m_context, [this, json] {
            if (auto handler = std::exchange(m_handler, nullptr))
                handler(Message{Message::Kind::text, json});
        }, Qt::QueuedConnection);
    }
    void hold() { m_holding = true; }
    void release()
    {
        m_holding = false;
        for (Completion &done : std::exchange(m_held, {}))
            complete(std::move(done));
    }

private:
    void complete(Completion done)
    {
        if (m_holding) {
            m_held.push_back(std::move(done));
            return;
        }
        QMetaObject::invokeMethod(&m_context, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
    }

    Traffic &m_traffic;
    QObject m_context;
    MessageHandler m_handler;
    bool m_holding = false;
    std::vector<Completion> m_held;
};

class DiscardingSockets final : public platform::WebSocketFactory
{
public:
    Traffic traffic;
    DiscardingSocket *last = nullptr; // valid while its session runs
    std::unique_ptr<platform::WebSocketConnection> createConnection() override
    {
        auto socket = std::make_unique<DiscardingSocket>(traffic);
        last = socket.get();
        return socket;
    }
};

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // A shorter session for a quick look: `LongRecordingBench <seconds>`.
    const int recordedSeconds = argc > 1 ? QCoreApplication::arguments().at(1).toInt() : fullSeconds;

    TestDictationPlatform fakes;
    fakes.audioInputs.control->format = {inputRate, 1, platform::AudioFormat::SampleType::float32};
    DiscardingSockets sockets;
    QTemporaryDir folder;
    QSettings settings(folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat);
    PreferenceStore preferences(settings);
    DictationPlatform platform = fakes.platform();
    DictationModel model(
        DictationPlatform{platform.microphone, platform.workspace, platform.programActivation, platform.clipboard,
                          platform.accessibility, platform.pasteKeys, platform.audioInputs, sockets, platform.clock,
                          platform.secrets, platform.browser, platform.saveDialog, platform.blockingCalls},
        preferences, DictationModel::Options{.persistPreferences = false, .configuration = ServiceConfiguration::fromBuild(),
                                             .restoreCredential = false, .credentialLoader = {}});
    (void)model.useKeyForSession(u"bench-key"_s);

    std::vector<float> buffer(framesPerBuffer);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / inputRate));
    QCoreApplication::processEvents();
    const qint64 idleKiB = bench::memoryKiB("VmRSS");

    model.toggle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (model.phase() != Phase::recording) {
        out << "no recording: " << model.status() << Qt::endl;
        return 1;
    }
    DiscardingSocket &socket = *sockets.last;
    socket.deliver(R"({"type":"transcript.created"})");

    const qint64 buffers = qint64(recordedSeconds) * inputRate / framesPerBuffer;
    QElapsedTimer driving;
    driving.start();
    for (qint64 b = 0; b < buffers; ++b) {
        if (b == buffers - heldChunks) {
            // Everything sent so far; from here the socket takes nothing.
            for (qint64 sent = -1; sent != sockets.traffic.audioBytes;) {
                sent = sockets.traffic.audioBytes;
                QCoreApplication::sendPostedEvents();
            }
            socket.hold();
        }
        fakes.audioInputs.control->push(buffer);
        QCoreApplication::sendPostedEvents();
    }
    const double drivingSeconds = double(driving.elapsed()) / 1000.0;
    if (model.phase() != Phase::recording) {
        out << "the session ended early: " << model.status() << Qt::endl;
        return 1;
    }

    const auto stoppedAt = std::chrono::steady_clock::now();
    model.toggle();
    socket.release();
    const Traffic &traffic = sockets.traffic;
    while (traffic.endOfAudioAt == std::chrono::steady_clock::time_point{} && model.phase() == Phase::finishing)
        QCoreApplication::processEvents();
    if (traffic.endOfAudioAt == std::chrono::steady_clock::time_point{}) {
        out << "no end-of-audio message: " << model.status() << Qt::endl;
        return 1;
    }
    const double stopToEnd = bench::milliseconds(traffic.endOfAudioAt - stoppedAt);
    socket.deliver(R"({"type":"transcript.done","text":"A long dictation."})");
    while (model.phase() != Phase::idle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const qint64 keptBytes = model.pcm().size();
    const qint64 peakKiB = bench::memoryKiB("VmHWM");
    out << "recorded " << recordedSeconds << " s in " << buffers << " buffers, driven in " << drivingSeconds << " s; "
        << "kept recording " << keptBytes << " bytes, streamed " << traffic.audioBytes << " bytes" << Qt::endl;
    out << "resident idle " << idleKiB << " KiB, peak " << peakKiB << " KiB, peak above idle "
        << double(peakKiB - idleKiB) * 1024.0 / double(keptBytes) << " x the kept recording" << Qt::endl;
    out << "stop to end-of-audio with " << heldChunks << " chunks waiting: " << stopToEnd << " ms" << Qt::endl;
    out << "final status: " << model.status() << Qt::endl;
    return traffic.audioBytes == keptBytes ? 0 : 1;
}

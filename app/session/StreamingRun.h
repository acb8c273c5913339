#pragma once

#include "AudioInput.h"
#include "BlockingCalls.h"
#include "ChunkStream.h"
#include "Clock.h"
#include "StreamReadiness.h"
#include "TaskHandle.h"
#include "TranscriptAccumulator.h"
#include "TranscriptEvent.h"
#include "WebSocketConnection.h"

#include <QNetworkRequest>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class AudioCapture;

// One streaming session, from its opening to its end: the capture's start, the socket, the readiness latch, the audio sender, the receiver with the transcript so far, and the
// running deadline. The model owns it for as long as the session streams, and ending the session
// destroys it: the latch and the tasks are cancelled, the socket is closed, and every callback of
// the run is dropped with it — the capture's start, the deadline and the sender's completion have
// the run as their Qt context, the socket's callbacks belong to the run's socket. So a late
// callback of an ended session never reaches the model. A handler may end the run; the run does
// nothing after calling one.
//
// Threads: everything here runs on the GUI thread, except the capture's start: connecting to the
// sound server runs on a worker thread (blockingCalls), and the run takes the started capture over
// on the GUI thread. The other thread is the capture's audio thread, which converts each
// microphone buffer and offers the chunk to the session's ChunkStream under the stream's lock. The
// stream wakes the sender on the GUI thread with a queued call; the sender (AudioStreamSender,
// once the readiness latch has opened) takes the chunk and hands it to the socket, and takes the
// next one when the socket has accepted it.
class StreamingRun : public QObject
{
public:
    using Socket = platform::WebSocketConnection;

    struct Services
    {
        Clock &clock;
        platform::WebSocketFactory &webSockets;
        platform::AudioInputFactory &audioInputs;
        platform::BlockingCalls &blockingCalls;
    };

    // What the run tells its owner, in a session's order.
    struct Handlers
    {
        // The capture runs: the session records; the capture is the owner's from here on.
        std::function<void(std::unique_ptr<AudioCapture> capture)> recording;
        // The transcript so far, whenever it holds words.
        std::function<void(const QString &text)> transcript;
        // The service's final transcript.
        std::function<void(const QString &text)> done;
        // The service has no more minutes for this session.
        std::function<void()> quotaExhausted;
        // The session cannot go on because of `error`; `status` is the HTTP status of the socket's
        // opening handshake where the error came with one.
        std::function<void(const Error &error, std::optional<int> status)> failed;
    };

    // The services must outlive the run.
    StreamingRun(const Services &services, Handlers handlers);
    ~StreamingRun() override;

    // Starts the socket's opening handshake for `request`, and the capture. The capture starts
    // before the service has accepted the stream: the first words wait in the chunk stream until
    // the latch opens.
    void open(const QNetworkRequest &request);
    // The user has stopped: after the audio, the end-of-audio message goes out, and the service has
    // a while longer to send the final transcript.
    void finish();
    // The words heard so far.
    QString text() const { return m_accumulator.text(); }

private:
    void captureStarted(std::unique_ptr<AudioCapture> capture, const Result<std::shared_ptr<ChunkStream>> &stream);
    void armDeadline(Clock::Duration delay, const QString &message);
    void cancelDeadline();
    void startSender(std::shared_ptr<ChunkStream> stream);
    void receiveNext();
    void receive(const Result<Socket::Message> &message);
    void receiveTranscriptEvent(const TranscriptEvent &event);
    void fail(const Error &error, std::optional<int> status);

    Services m_services;
    const Handlers m_handlers;
    std::unique_ptr<Socket> m_socket;
    const std::shared_ptr<StreamReadiness> m_readiness = StreamReadiness::create();
    const TaskHandle m_sender;
    const TaskHandle m_receiver;
    std::optional<TaskHandle> m_deadline;
    TranscriptAccumulator m_accumulator;
    bool m_finishing = false;
};

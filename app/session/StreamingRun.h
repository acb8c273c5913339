#pragma once

#include "ChunkStream.h"
#include "Clock.h"
#include "StreamReadiness.h"
#include "TaskHandle.h"
#include "WebSocketConnection.h"

#include <QNetworkRequest>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The network side of one streaming session: its socket, the readiness latch, the audio sender,
// the receiver and the running deadline. The model owns it from the opening of a session to its
// end, and ending the session destroys it: the latch and the tasks are cancelled, the socket is
// closed, and every callback of the run is dropped with it — the deadline and the sender's
// completion have the run as their Qt context, the socket's callbacks belong to the run's socket.
// So a late callback of an ended session never reaches the model. GUI thread only.
class StreamingRun : public QObject
{
public:
    using Socket = platform::WebSocketConnection;
    using MessageHandler = Socket::MessageHandler;

    // A pending run with a fresh latch; `clock` must outlive it.
    explicit StreamingRun(Clock &clock);
    ~StreamingRun() override;

    // Stores `socket` and starts its opening handshake for `request` in the background.
    void open(std::unique_ptr<Socket> socket, const QNetworkRequest &request);

    // Runs `expired` after `delay`, replacing the running deadline.
    void armDeadline(Clock::Duration delay, std::function<void()> expired);
    void cancelDeadline();

    // Sends the chunks of `stream` in order once the latch opens; after the stream's normal end,
    // the end-of-audio message when `endOfAudioWanted()` says so. `failed` gets the error of the
    // stream, of a send or of the latch; never after the run has ended.
    void startSender(std::shared_ptr<ChunkStream> stream, std::function<bool()> endOfAudioWanted,
                     std::function<void(const Error &)> failed);
    // The service has accepted the stream: the sender may send.
    void openReadiness();

    // Hands every message of the socket to `handler`, in order, until the connection fails (that
    // error is the last thing handed over) or the run ends. The handler may end the run.
    void startReceiver(MessageHandler handler);

    // The HTTP status of the socket's opening handshake, when there was an HTTP response.
    std::optional<int> handshakeStatus() const;

private:
    void receiveNext();

    Clock &m_clock;
    std::unique_ptr<Socket> m_socket;
    const std::shared_ptr<StreamReadiness> m_readiness = StreamReadiness::create();
    const TaskHandle m_sender;
    const TaskHandle m_receiver;
    std::optional<TaskHandle> m_deadline;
    MessageHandler m_onMessage;
};

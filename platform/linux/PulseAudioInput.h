#pragma once

#include "AudioInput.h"

#include <QByteArray>

#include <pulse/channelmap.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace platform {

// The sound server's default source through libpulse (PulseAudio, or PipeWire's Pulse server).
// A sink's monitor is not a microphone: as the default source it means no input device.
// Records in the source's own rate and channel count as float32 on the input's own thread, the
// threaded main loop's. The server sends fragments of about 20 ms; the first one is handed over
// as it comes, so the first audio leaves early, and the rest in buffers of `framesPerBuffer`
// frames. stop() reads on until the server has sent what it held at the stop and hands over the
// partly filled last buffer.
class PulseAudioInput final : public AudioInput
{
public:
    // `server` as libpulse understands it ("unix:/path"); empty for the desktop's own server.
    // A local server answers in milliseconds; one that does not answer within `serverTimeout`
    // (all waits of one format() or start() call together) counts as absent.
    explicit PulseAudioInput(QByteArray server = {},
                             std::chrono::milliseconds serverTimeout = std::chrono::seconds(5));
    ~PulseAudioInput() override;

    PulseAudioInput(const PulseAudioInput &) = delete;
    PulseAudioInput &operator=(const PulseAudioInput &) = delete;

    Result<AudioFormat> format() override;
    Result<void> start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure) override;
    void stop() override;

private:
    Result<void> connectLocked();
    Result<void> readDefaultSourceLocked();
    // Waits with the main loop locked until `done` holds; false when m_deadline passed first.
    bool waitLocked(const std::function<bool()> &done);
    Error contextError() const;
    void disconnectStreamLocked();
    // Reads on until the server has sent what the microphone delivered up to now, or a bound.
    void drainLocked();
    void handOverPending();
    void readAvailable();
    // `bytes` null: `frames` of silence.
    void appendFrames(const char *bytes, size_t frames);
    void reportFailure(const Error &error);

    static void contextStateChanged(pa_context *context, void *self);
    static void streamStateChanged(pa_stream *stream, void *self);
    static void streamReadable(pa_stream *stream, size_t bytes, void *self);

    const QByteArray m_server;
    const std::uint64_t m_serverTimeout; // microseconds
    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;

    std::uint64_t m_deadline = 0; // on libpulse's monotonic clock, in microseconds

    QByteArray m_sourceName;
    std::optional<platform::AudioFormat> m_format;
    pa_channel_map m_channelMap{};

    // Used on the main loop's thread, or with the main loop locked.
    BufferHandler m_onBuffer;
    FailureHandler m_onFailure;
    bool m_recording = false;
    std::vector<float> m_pending; // one buffer, filled across the server's fragments
    size_t m_pendingFrames = 0;
    size_t m_framesPerBuffer = 0;
    size_t m_fragmentFrames = 0;
    size_t m_bufferFrames = 0; // of the buffer being filled: one fragment first, then m_framesPerBuffer
    std::uint64_t m_receivedBytes = 0; // from the stream's start, holes included
};

} // namespace platform

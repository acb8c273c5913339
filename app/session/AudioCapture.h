#pragma once

#include "ChunkStream.h"
#include "PCMEncoder.h"
#include "Result.h"
#include "AudioInput.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

// Records the default microphone for one dictation: converts every buffer to 16 kHz mono
// PCM, keeps all of it as the recording's backup, publishes it as a chunk stream and keeps the
// latest level. Started once, stopped once. start() may run on another thread (it waits for the
// sound server); the chunk stream's consumer is the thread that made the capture.
class AudioCapture
{
public:
    static constexpr int framesPerBuffer = 4096;
    static constexpr qsizetype recordingLimitBytes = 57'600'000;

    explicit AudioCapture(std::unique_ptr<platform::AudioInput> input);
    ~AudioCapture();

    Result<std::shared_ptr<ChunkStream>> start();
    QByteArray stop();

    // For the meter; each read under the capture's lock.
    float level() const;
    qsizetype byteCount() const;

    // The tap's per-buffer path, on the audio thread (public so tests can feed buffers).
    void process(const platform::AudioBuffer &buffer);

private:
    void inputFailed(const Error &error);
    // Ends the stream with `error` and ignores every later buffer; m_mutex is held.
    void endWithErrorLocked(const Error &error);

    const std::unique_ptr<platform::AudioInput> m_input;
    const std::shared_ptr<ChunkStream> m_stream;
    // Guards everything below between the audio thread and the controller's thread.
    mutable std::mutex m_mutex;
    QByteArray m_backup;
    std::shared_ptr<ChunkStream> m_continuation;
    bool m_accepting = false;
    std::unique_ptr<PCMEncoder> m_encoder;
    float m_level = 0;
};

#include "session/AudioCapture.h"

using namespace Qt::StringLiterals;

AudioCapture::AudioCapture(std::unique_ptr<platform::AudioInput> input)
    : m_input(std::move(input)), m_stream(ChunkStream::create())
{
}

AudioCapture::~AudioCapture()
{
    // Releases the input only: no buffer may reach a destroyed capture. The stream and the
    // backup are left as they are; the controller always calls stop() first.
    m_input->stop();
}

Result<std::shared_ptr<ChunkStream>> AudioCapture::start()
{
    const auto format = m_input->format();
    auto encoder = format ? PCMEncoder::create(format.value()) : nullptr;
    if (!encoder)
        return OndrelError{u"No microphone available. Check the input device in your sound settings."_s};

    const std::shared_ptr<ChunkStream> &stream = m_stream;
    {
        std::lock_guard lock(m_mutex);
        m_encoder = std::move(encoder);
        m_continuation = stream;
        m_accepting = true;
    }

    const auto started = m_input->start(
        framesPerBuffer,
        [this](const platform::AudioBuffer &buffer) { process(buffer); },
        [this](const Error &error) { inputFailed(error); });
    if (!started) {
        (void)stop();
        return started.error();
    }
    return stream;
}

void AudioCapture::process(const platform::AudioBuffer &buffer)
{
    std::lock_guard lock(m_mutex);
    if (!m_accepting || !m_encoder)
        return;

    auto encoded = m_encoder->encode(buffer.data, buffer.frameCount);
    if (!encoded) {
        endWithErrorLocked(encoded.error());
        return;
    }
    m_level = encoded.value().level;
    const QByteArray &chunk = encoded.value().data;
    if (chunk.isEmpty())
        return;

    m_backup.append(chunk);
    if (m_backup.size() >= recordingLimitBytes) {
        // The bytes that reached the limit stay in the backup but are not streamed.
        endWithErrorLocked(OndrelError{u"30-minute recording limit reached. You can retry or save the recording."_s});
        return;
    }
    if (m_continuation && m_continuation->offer(chunk) == ChunkStream::Offer::dropped)
        endWithErrorLocked(OndrelError{u"The connection is too slow. Your recording is available to retry."_s});
}

void AudioCapture::inputFailed(const Error &error)
{
    std::lock_guard lock(m_mutex);
    // The sound server's own words ("Connection terminated") would read as the network's fault.
    if (m_accepting)
        endWithErrorLocked(OndrelError{u"The microphone stopped: "_s + error.descriptionAsSentence()
                                       + u" Your recording is available to retry."_s});
}

void AudioCapture::endWithErrorLocked(const Error &error)
{
    if (m_continuation)
        m_continuation->finish(error);
    m_accepting = false;
}

QByteArray AudioCapture::stop()
{
    // Once the input has stopped, no buffer is on its way into process().
    m_input->stop();

    std::lock_guard lock(m_mutex);
    m_accepting = false;
    if (m_encoder) {
        const auto tail = m_encoder->finish();
        if (!tail) {
            if (m_continuation)
                m_continuation->finish(tail.error());
        } else {
            m_backup.append(tail.value());
            // Whether an ended or full stream takes the tail does not matter any more.
            if (!tail.value().isEmpty() && m_continuation)
                (void)m_continuation->offer(tail.value());
        }
        m_encoder.reset();
    }
    if (m_continuation)
        m_continuation->finish(); // an ended stream stays as it ended
    return m_backup;
}

float AudioCapture::level() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

qsizetype AudioCapture::byteCount() const
{
    std::lock_guard lock(m_mutex);
    return m_backup.size();
}

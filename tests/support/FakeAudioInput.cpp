/*
 * All state lives in the shared Control behind its mutex. start records each request and installs
 * the handlers unless startError is set, and stop clears them. push and fail copy the handler
 * under the lock and call it outside it, so a handler can call start or stop without deadlocking
 * on the non-recursive mutex. push derives frames from the channel count, treating 0 as 1: 960
 * samples in stereo are 480 frames.
 */
#include "FakeAudioInput.h"

void FakeAudioInput::Control::push(const std::vector<float> &samples)
{
    int channels = 1;
    {
        std::lock_guard lock(mutex);
        channels = format.channelCount > 0 ? format.channelCount : 1;
    }
    pushFrames(samples.data(), qsizetype(samples.size()) / channels);
}

void FakeAudioInput::Control::pushFrames(const void *data, qsizetype frameCount)
{
    BufferHandler handler;
    {
        std::lock_guard lock(mutex);
        if (!running || !onBuffer)
            return;
        handler = onBuffer;
    }
    handler(platform::AudioBuffer{data, frameCount});
}

void FakeAudioInput::Control::fail(const Error &error)
{
    FailureHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = onFailure;
    }
    if (handler)
        handler(error);
}

Result<platform::AudioFormat> FakeAudioInput::format()
{
    std::lock_guard lock(m_control->mutex);
    if (m_control->formatError)
        return *m_control->formatError;
    return m_control->format;
}

Result<void> FakeAudioInput::start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure)
{
    std::lock_guard lock(m_control->mutex);
    ++m_control->startCount;
    m_control->requestedFramesPerBuffer = framesPerBuffer;
    // The start count and requested buffer size are recorded before the error check, so refused
    // starts are counted too.
    if (m_control->startError)
        return *m_control->startError;
    m_control->onBuffer = std::move(onBuffer);
    m_control->onFailure = std::move(onFailure);
    m_control->running = true;
    return {};
}

void FakeAudioInput::stop()
{
    std::lock_guard lock(m_control->mutex);
    ++m_control->stopCount;
    m_control->running = false;
    m_control->onBuffer = nullptr;
    m_control->onFailure = nullptr;
}

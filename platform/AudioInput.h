#pragma once

#include "AudioFormat.h"
#include "Result.h"

#include <functional>
#include <memory>

namespace platform {

// The encoder and the input share one description of the device's format.
using AudioFormat = ::AudioFormat;

// One buffer as the device delivered it: `frameCount` interleaved frames in `format`.
struct AudioBuffer
{
    const void *data = nullptr;
    qsizetype frameCount = 0;
};

// The default microphone of the desktop. Buffers arrive on the input's own thread.
class AudioInput
{
public:
    using BufferHandler = std::function<void(const AudioBuffer &)>;
    using FailureHandler = std::function<void(const Error &)>;

    virtual ~AudioInput() = default;

    // The device's own format; fails when there is no usable input.
    virtual Result<AudioFormat> format() = 0;
    // Starts delivering buffers of about `framesPerBuffer` frames in format(); the first may be
    // shorter, so the first audio leaves early. `onFailure` is called (on any thread) when the
    // sound server refuses or goes away while recording.
    virtual Result<void> start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure) = 0;
    // Delivers what the microphone recorded up to the call, the last buffer possibly shorter,
    // then stops; once it returns no handler runs any more. Bounded in time. Safe to call twice.
    virtual void stop() = 0;
};

class AudioInputFactory
{
public:
    virtual ~AudioInputFactory() = default;
    virtual std::unique_ptr<AudioInput> createInput() = 0;
};

}

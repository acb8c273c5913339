#pragma once

#include "Result.h"

#include <functional>
#include <memory>

namespace platform {

// The format an input device delivers, interleaved.
struct AudioFormat
{
    enum class SampleType { float32, int16, int32 };
    double sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::float32;

    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};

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
    // Starts delivering buffers of about `framesPerBuffer` frames in format(). `onFailure` is
    // called (on any thread) when the sound server refuses or goes away while recording.
    virtual Result<void> start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure) = 0;
    // Stops delivery; once it returns no handler runs any more. Safe to call twice.
    virtual void stop() = 0;
};

class AudioInputFactory
{
public:
    virtual ~AudioInputFactory() = default;
    virtual std::unique_ptr<AudioInput> createInput() = 0;
};

}

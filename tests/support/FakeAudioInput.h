#pragma once

#include "AudioInput.h"

#include <memory>
#include <mutex>
#include <vector>

// An input device that the test drives: it delivers the buffers the test pushes, on the
// pushing thread, in a format the test chooses.
class FakeAudioInput final : public platform::AudioInput
{
public:
    struct Control
    {
        std::mutex mutex;
        platform::AudioFormat format{48000, 1, platform::AudioFormat::SampleType::float32};
        std::optional<Error> formatError;
        std::optional<Error> startError;
        BufferHandler onBuffer;
        FailureHandler onFailure;
        bool running = false;
        int startCount = 0;
        int stopCount = 0;
        int requestedFramesPerBuffer = 0;

        // Delivers one buffer of interleaved float32 samples; ignored unless running.
        void push(const std::vector<float> &samples);
        // Delivers `frameCount` frames at `data` in the chosen format as they are, even a
        // count that does not match the data; ignored unless running.
        void pushFrames(const void *data, qsizetype frameCount);
        // Reports a failure of the sound server, as the real input would.
        void fail(const Error &error);
    };

    explicit FakeAudioInput(std::shared_ptr<Control> control) : m_control(std::move(control)) {}

    Result<platform::AudioFormat> format() override;
    Result<void> start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure) override;
    void stop() override;

private:
    std::shared_ptr<Control> m_control;
};

// Hands out FakeAudioInputs that share one control surface.
class FakeAudioInputFactory final : public platform::AudioInputFactory
{
public:
    std::shared_ptr<FakeAudioInput::Control> control = std::make_shared<FakeAudioInput::Control>();
    int created = 0;

    std::unique_ptr<platform::AudioInput> createInput() override
    {
        ++created;
        return std::make_unique<FakeAudioInput>(control);
    }
};

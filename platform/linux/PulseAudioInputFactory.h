#pragma once

#include "AudioInput.h"

// Each recording gets its own connection to the desktop's sound server.
namespace platform {

class PulseAudioInputFactory final : public AudioInputFactory
{
public:
    std::unique_ptr<platform::AudioInput> createInput() override;
};

} // namespace platform

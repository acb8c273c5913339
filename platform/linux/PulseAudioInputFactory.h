#pragma once

#include "platform/AudioInput.h"

// Each recording gets its own connection to the desktop's sound server.
class PulseAudioInputFactory final : public platform::AudioInputFactory
{
public:
    std::unique_ptr<platform::AudioInput> createInput() override;
};

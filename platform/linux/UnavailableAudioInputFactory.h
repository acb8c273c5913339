#pragma once

#include "platform/AudioInput.h"

// Stands in until the sound server can be recorded: every input reports that none is usable.
class UnavailableAudioInputFactory final : public platform::AudioInputFactory
{
public:
    std::unique_ptr<platform::AudioInput> createInput() override;
};

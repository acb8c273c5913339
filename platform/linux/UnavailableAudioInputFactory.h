#pragma once

#include "platform/AudioInput.h"

namespace platform {

// Stands in until the sound server can be recorded: every input reports that none is usable.
class UnavailableAudioInputFactory final : public AudioInputFactory
{
public:
    std::unique_ptr<AudioInput> createInput() override;
};

}

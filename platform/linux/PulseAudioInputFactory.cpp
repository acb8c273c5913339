#include "PulseAudioInputFactory.h"

#include "PulseAudioInput.h"

std::unique_ptr<platform::AudioInput> PulseAudioInputFactory::createInput()
{
    return std::make_unique<PulseAudioInput>();
}

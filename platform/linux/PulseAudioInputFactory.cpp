/*
 * Hands each caller a new PulseAudioInput on the desktop's own server.
 */
#include "PulseAudioInputFactory.h"

#include "PulseAudioInput.h"

namespace platform {

std::unique_ptr<AudioInput> PulseAudioInputFactory::createInput()
{
    return std::make_unique<PulseAudioInput>();
}

} // namespace platform

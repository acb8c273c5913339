/*
 * Hands out audio inputs that fail format and start with one platform error and do nothing on
 * stop, so callers take their ordinary failure path.
 */
#include "platform/linux/UnavailableAudioInputFactory.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {
class UnavailableAudioInput final : public AudioInput
{
public:
    Result<AudioFormat> format() override { return unavailable(); }
    // The handlers are dropped unused, so none of them is ever called.
    Result<void> start(int, BufferHandler, FailureHandler) override { return unavailable(); }
    void stop() override {}

private:
    static Error unavailable()
    {
        return Error::platform(u"Audio"_s, 0, u"This build of Voxtrel cannot record audio yet."_s);
    }
};
}

std::unique_ptr<AudioInput> UnavailableAudioInputFactory::createInput()
{
    return std::make_unique<UnavailableAudioInput>();
}

}

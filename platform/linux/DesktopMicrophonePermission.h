#pragma once

#include "MicrophonePermission.h"

namespace platform {

// A plain Linux desktop has no per-application microphone permission: access is always given,
// and a missing or unusable input device is reported by the capture itself.
class DesktopMicrophonePermission final : public MicrophonePermission
{
public:
    Status status() override;
    void request(QObject *context, std::function<void(bool granted)> answer) override;
};

}

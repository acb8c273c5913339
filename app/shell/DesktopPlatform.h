#pragma once

#include "shell/PlatformAdapters.h"
#include "config/ServiceConfiguration.h"

#include <memory>

// The adapters of the desktop the program runs on.
class DesktopPlatform final : public PlatformAdapters
{
public:
    explicit DesktopPlatform(const ServiceConfiguration &configuration);
    ~DesktopPlatform() override;

    DictationPlatform platform() override;
    ShellPlatform shell() override;

private:
    struct Adapters;
    std::unique_ptr<Adapters> m_adapters;
};

#pragma once

#include "DictationPlatform.h"
#include "ServiceConfiguration.h"

#include <memory>

// The adapters of the desktop the program runs on, owned for the whole run.
class DesktopPlatform
{
public:
    explicit DesktopPlatform(const ServiceConfiguration &configuration);
    ~DesktopPlatform();

    DictationPlatform platform();

private:
    struct Adapters;
    std::unique_ptr<Adapters> m_adapters;
};

#pragma once

#include "HotKeyRegistration.h"

namespace platform {

// Stands in where no hot key can be had (a session without X11): every chord is refused.
class UnavailableHotKeyRegistration final : public HotKeyRegistration
{
public:
    std::unique_ptr<Installation> installHandler(Handler) override { return nullptr; }
    std::unique_ptr<Installation> registerHotKey(Modifiers) override { return nullptr; }
};

}

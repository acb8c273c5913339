#pragma once

#include "WindowActivation.h"

namespace platform {

// Raises the window and asks for the focus; on Wayland the token goes with the request.
class QtWindowActivation final : public WindowActivation
{
public:
    void activate(QWindow &window, const QString &activationToken) override;
};

}

#pragma once

#include "Clipboard.h"

namespace platform {

// The desktop clipboard through QClipboard (the X11 CLIPBOARD selection on X11).
class QtClipboard final : public Clipboard
{
public:
    void clear() override;
    bool writeText(const QString &text) override;
};

}

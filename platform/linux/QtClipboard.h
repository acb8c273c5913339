#pragma once

#include "platform/Clipboard.h"

// The desktop clipboard through QClipboard (the X11 CLIPBOARD selection on X11).
class QtClipboard final : public platform::Clipboard
{
public:
    void clear() override;
    bool writeText(const QString &text) override;
};

#pragma once

#include "Clipboard.h"

namespace platform {

// The desktop clipboard through QClipboard (the X11 CLIPBOARD selection on X11).
class QtClipboard final : public Clipboard
{
public:
    void clear() override;
    bool writeText(const QString &text) override;
    // Puts the clipboard's text in the primary selection as well, for programs that paste from
    // there (xterm); false where the desktop has no primary selection or the clipboard no text.
    bool copyToPrimarySelection();
};

}

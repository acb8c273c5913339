#pragma once

#include "shell/ShellPlatform.h"
#include "session/DictationPlatform.h"

// Owns the operating-system adapters the program runs on, for the whole run. The desktop's own
// set is DesktopPlatform; a test that starts the whole program may hand in another.
class PlatformAdapters
{
public:
    virtual ~PlatformAdapters() = default;

    // What a dictation session needs; valid as long as this object lives.
    virtual DictationPlatform platform() = 0;
    // What the shell needs around it; valid as long as this object lives.
    virtual ShellPlatform shell() = 0;
};

#pragma once

#include "PasteKeyPoster.h"

#include <functional>

// Records paste keystrokes; the test can make event creation fail.
class FakePasteKeyPoster final : public platform::PasteKeyPoster
{
public:
    bool canCreateEvents = true;
    int attempts = 0;
    int posted = 0;

    bool postPaste() override
    {
        ++attempts;
        if (!canCreateEvents)
            return false;
        ++posted;
        return true;
    }
};

#pragma once

#include "platform/PasteKeyPoster.h"

// Stands in until key events can be synthesised: the events can never be created.
class UnavailablePasteKeyPoster final : public platform::PasteKeyPoster
{
public:
    bool postPaste() override { return false; }
};

#pragma once

#include "PasteKeyPoster.h"

namespace platform {

// Stands in until key events can be synthesised: the events can never be created.
class UnavailablePasteKeyPoster final : public PasteKeyPoster
{
public:
    bool postPaste() override { return false; }
};

}

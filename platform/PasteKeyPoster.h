#pragma once

namespace platform {

// Posts the platform's paste keystroke (key down, then key up at once) to the application in
// front.
class PasteKeyPoster
{
public:
    virtual ~PasteKeyPoster() = default;
    // false when the key events could not be created; nothing is posted then.
    virtual bool postPaste() = 0;
};

}

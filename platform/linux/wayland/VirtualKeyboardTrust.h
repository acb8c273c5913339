#pragma once

#include "AccessibilityTrust.h"
#include "VirtualKeyboardPasteKeyPoster.h"

namespace platform {

// Keyboard control is granted while the program's virtual keyboard exists: a compositor that
// offers virtual keyboards asks the user nothing for it.
class VirtualKeyboardTrust final : public AccessibilityTrust
{
public:
    explicit VirtualKeyboardTrust(const VirtualKeyboardPasteKeyPoster &keyboard) : m_keyboard(keyboard) {}
    bool isTrusted() override { return m_keyboard.isReady(); }
    bool isUserGranted() override { return false; }

private:
    const VirtualKeyboardPasteKeyPoster &m_keyboard;
};

}

#pragma once

#include <QPalette>

// The one look of every window: the Fusion style with a fixed light palette and the brand's
// ink as accent, whatever the desktop theme says.
namespace LightAppearance {
QPalette palette();
// Call once, after the application object exists and before the first window is made.
void apply();
}

#pragma once

#include <QPalette>

class QAction;

// The one look of every window: the Fusion style with a fixed light palette and the brand's
// ink as accent, whatever the desktop theme says.
namespace LightAppearance {
QPalette palette();
// A menu shows the action's text in the recording colour: it destroys something.
void markDestructive(QAction &action);
// Call once, after the application object exists and before the first window is made.
void apply();
}

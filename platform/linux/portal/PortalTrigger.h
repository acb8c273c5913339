#pragma once

#include "HotKeyRegistration.h"

#include <QString>

namespace platform::portal {

// Space with a chord's modifiers in the shortcut notation of the portals ("CTRL+ALT+space",
// "LOGO+SHIFT+space"): the preferred_trigger the program asks for.
QString preferredTrigger(HotKeyRegistration::Modifiers modifiers);

// Whether a desktop's description of a bound trigger ("Ctrl+Alt+Space", "Meta+Shift+Space")
// names the same keys as a trigger in the portal notation. Names and order vary by desktop, so
// the keys are compared as a set, under one name each.
bool describesTrigger(const QString &description, const QString &trigger);

}

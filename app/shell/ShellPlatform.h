#pragma once

#include "AccessibilityTrust.h"
#include "AlertDialog.h"
#include "Clock.h"
#include "HotKeyRegistration.h"
#include "InputEventMonitor.h"
#include "ProgramInstances.h"
#include "TrayIcon.h"

// What the shell itself needs from the operating system, apart from what a dictation session
// needs (DictationPlatform). The desktop hands in its adapters, tests their doubles; each must
// outlive the shell.
struct ShellPlatform
{
    platform::ProgramInstances &instances;
    platform::AlertDialog &alerts;
    platform::TrayIcon &tray;
    // The global shortcut's services (DictationShortcutMonitor).
    platform::HotKeyRegistration &hotKeys;
    platform::InputEventMonitor &globalEvents; // input meant for other applications
    platform::InputEventMonitor &localEvents;  // input meant for this program
    platform::AccessibilityTrust &accessibility;
    Clock &clock;
};

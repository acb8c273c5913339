#pragma once

#include "shell/ShortcutLimits.h"

#include "AccessibilityTrust.h"
#include "AlertDialog.h"
#include "Clock.h"
#include "CommandShortcuts.h"
#include "HotKeyRegistration.h"
#include "InputEventMonitor.h"
#include "ProgramInstances.h"
#include "SleepNotification.h"
#include "TrayIcon.h"
#include "WindowActivation.h"

// What the shell itself needs from the operating system, apart from what a dictation session
// needs (DictationPlatform). The desktop hands in its adapters, tests their doubles; each must
// outlive the shell.
struct ShellPlatform
{
    platform::ProgramInstances &instances;
    platform::AlertDialog &alerts;
    // The global shortcut's services (DictationShortcutMonitor).
    platform::HotKeyRegistration &hotKeys;
    platform::InputEventMonitor &globalEvents; // input meant for other applications
    platform::InputEventMonitor &localEvents;  // input meant for this program
    platform::AccessibilityTrust &accessibility;
    Clock &clock;
    // The tray item, bringing the window forward, and the machine going to sleep.
    platform::TrayIcon &tray;
    platform::WindowActivation &windows;
    platform::SleepNotification &sleep;
    // The desktop's list of shortcuts that run commands, where the program may add to it.
    platform::CommandShortcuts *commandShortcuts = nullptr;
    // What the session keeps the shortcut from doing.
    ShortcutLimits shortcutLimits = {};
};

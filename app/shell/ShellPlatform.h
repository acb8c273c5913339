#pragma once

#include "AlertDialog.h"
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
};

#pragma once

#include "AccessibilityTrust.h"
#include "CommandShortcuts.h"
#include "UrlOpener.h"

#include <QString>
#include <QUrl>

// What the windows need besides the model: where links lead, how they are opened, and whether
// this desktop lets the program watch keys and type into other applications.
struct ViewServices
{
    platform::UrlOpener &browser;
    platform::AccessibilityTrust &inputAccess;
    QUrl webSiteURL; // the product web site
    QUrl consoleURL; // the speech provider's console, where API keys are made
    // How to bind `voxtrel --toggle` on this desktop (TriggerBindingHelp); empty shows nothing.
    QString triggerBinding = {};
    // The desktop's list of shortcuts that run commands, where the program may add to it.
    platform::CommandShortcuts *commandShortcuts = nullptr;
    // Whether the program may type the paste keys into other applications, where that differs
    // from watching their keys (Wayland's keyboard-control consent); null: the same as inputAccess.
    platform::AccessibilityTrust *pasteAccess = nullptr;

    platform::AccessibilityTrust &pasting() const { return pasteAccess ? *pasteAccess : inputAccess; }
};

/*
 * Turns facts about the desktop and the chosen shortcut into text for the settings views. It gives
 * instructions for binding the toggle command on a given desktop, the GTK accelerator string for a
 * dictation shortcut, and the message for each outcome of adding a command shortcut. The functions
 * keep no state; each derives its result from its arguments.
 */
#include "views/TriggerBindingHelp.h"

#include <QList>

using namespace Qt::StringLiterals;

QString triggerBindingHelp(const QByteArray &currentDesktop)
{
    // Entries are lowercased and checked in order, and the first recognised one wins. For example,
    // "ubuntu:GNOME" becomes ["ubuntu", "gnome"], and "ubuntu" matches the GNOME instructions. An
    // empty value yields one empty name that matches nothing, so the general sentence is returned.
    const QList<QByteArray> names = currentDesktop.toLower().split(':');
    for (const QByteArray &name : names) {
        if (name == "gnome" || name == "ubuntu" || name == "unity")
            return u"To use any key, add it in Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts "
                   "with the command “voxtrel --toggle”."_s;
        if (name == "kde")
            return u"To use any key, set “Start / stop recording” in System Settings → Shortcuts → Voxtrel."_s;
        if (name == "sway")
            return u"To use any key, add “bindsym $mod+Shift+space exec voxtrel --toggle” to your sway "
                   "configuration. A lone key works on release: “bindsym --release Super_R exec voxtrel --toggle”."_s;
        if (name == "hyprland")
            return u"To use any key, add “bind = SUPER SHIFT, space, exec, voxtrel --toggle” to your Hyprland "
                   "configuration."_s;
    }
    return u"To use any key, bind the command “voxtrel --toggle” in your desktop’s keyboard settings."_s;
}

std::optional<QString> gtkAccelerator(DictationShortcut shortcut)
{
    // Only these two combinations have an accelerator; every other shortcut value yields none.
    switch (shortcut.value()) {
    case DictationShortcut::commandShiftSpace:
        return u"<Super><Shift>space"_s;
    case DictationShortcut::controlOptionSpace:
        return u"<Control><Alt>space"_s;
    default:
        return std::nullopt;
    }
}

namespace {
// "<Shift><Super>space" as people write it: "Shift+Super+Space".
QString readableKeys(const QString &accelerator)
{
    // Trace for "<Shift><Super>space": replacing '>' gives "<Shift+<Super+space", and removing '<'
    // gives "Shift+Super+space". The character after the last '+' (index 12) is uppercased, giving
    // "Shift+Super+Space". Without a '+' the index is 0, so the first character is uppercased. A
    // trailing '+' or an empty string leaves the text unchanged.
    QString text = accelerator;
    text.replace(u'>', u'+').remove(u'<');
    if (const qsizetype key = text.lastIndexOf(u'+') + 1; key < text.size())
        text[key] = text[key].toUpper();
    return text;
}
}

QString commandShortcutOutcomeText(const platform::CommandShortcuts::Outcome &outcome, DictationShortcut shortcut)
{
    using Outcome = platform::CommandShortcuts::Outcome;
    switch (outcome.kind) {
    case Outcome::added:
        return u"Added. Press %1 in any app to start and stop recording."_s.arg(shortcut.title());
    case Outcome::alreadyThere:
        // This case names the desktop's existing shortcut and its keys from the outcome, not the
        // combination the user chose.
        return u"Your keyboard shortcut “%1” already runs “voxtrel --toggle” on %2."_s.arg(outcome.name,
                                                                                              readableKeys(outcome.keys));
    case Outcome::keysTaken:
        return u"%1 is already used by “%2”. Choose another shortcut, or free it in Settings → Keyboard."_s.arg(
                shortcut.title(), outcome.name);
    case Outcome::failed:
        // A failure falls through to the sentence after the switch, as does any kind not listed.
        break;
    }
    return u"Couldn’t add the shortcut. Add it in Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts."_s;
}

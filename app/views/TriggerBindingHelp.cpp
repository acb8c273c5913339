#include "views/TriggerBindingHelp.h"

#include <QList>

using namespace Qt::StringLiterals;

QString triggerBindingHelp(const QByteArray &currentDesktop)
{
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

#pragma once

#include <QByteArray>
#include <QString>

// The command a desktop's own key binding runs to start and stop recording.
inline const QString toggleCommand = QStringLiteral("voxtrel --toggle");

// How to bind the toggle command on the desktop named by XDG_CURRENT_DESKTOP (a colon-separated
// list, most specific first), in that desktop's own words; a general sentence for others.
QString triggerBindingHelp(const QByteArray &currentDesktop);

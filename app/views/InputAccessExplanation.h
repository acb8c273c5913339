#pragma once

#include <QString>

class QWidget;

// What this desktop needs so that the program can see a key tapped in another application and
// type the paste keystroke there. A Linux desktop has no permission prompt to raise: an X11
// session with the XInput2 and XTest extensions needs nothing, and elsewhere these parts
// cannot work. Shown where the program would ask for the Accessibility permission.
namespace InputAccessExplanation {
struct Text
{
    QString title;
    QString body;
};

// `inputAvailable`: the session lets the program watch keys and post input events;
// `x11`: the program runs in an X11 session.
Text text(bool inputAvailable, bool x11);

// Opens the explanation for this desktop as a small window-modal dialog over `parent` and
// returns at once; the dialog deletes itself when closed.
void show(QWidget *parent, bool inputAvailable);
}

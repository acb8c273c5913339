/*
 * Picks the text of the keyboard-access explanation and shows it in a dialog. text chooses among
 * three cases: input available, an X11 server without the extensions, and a session that is not
 * X11. show works out the X11 flag from Qt's platform name and opens a window-modal box that
 * returns at once.
 */
#include "views/InputAccessExplanation.h"

#include <QGuiApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace InputAccessExplanation {
Text text(bool inputAvailable, bool x11)
{
    // When input is available the x11 flag is not read, and one fixed text is returned.
    if (inputAvailable)
        return {u"Nothing to enable"_s,
                u"This X11 desktop has no keyboard control permission to grant. Voxtrel watches your global shortcut "
                "through the XInput2 extension and types the paste keystroke through XTest, both of which your "
                "X server already offers. The shortcut and auto-paste work as they are."_s};
    const QString why =
        x11 ? u"This X server doesn’t offer the XInput2 and XTest extensions that Voxtrel uses to see keys pressed in "
              "other applications and to type into them."_s
            : u"This desktop session isn’t X11 (it may be Wayland), and it doesn’t let one application see keys "
              "pressed in others or type into them."_s;
    return {u"Not available on this desktop"_s,
            why + u"\n\nSo these parts cannot work here: the global shortcut, which has to notice your key while "
                  "another application is in front, and auto-paste, which has to type the paste keystroke into the "
                  "active text field.\n\nDictation itself still works from this window, and the finished text is "
                  "always copied to your clipboard. To use the shortcut and auto-paste, sign in to an X11 session "
                  "(often listed as “on Xorg” at the login screen)."_s};
}

void show(QWidget *parent, bool inputAvailable)
{
    // Qt reports "xcb" as the platform name of its X11 backend, so any other backend, such as
    // Wayland, gets the wording for a session that is not X11.
    const Text explanation = text(inputAvailable, QGuiApplication::platformName() == u"xcb"_s);
    // The title serves as both the window title and the main text; the body goes into the
    // informative text below it.
    auto *box = new QMessageBox(QMessageBox::Information, explanation.title, explanation.title, QMessageBox::Ok, parent);
    box->setObjectName(u"inputAccessExplanation"_s);
    box->setInformativeText(explanation.body);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}
}

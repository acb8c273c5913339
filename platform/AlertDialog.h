#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// A modal alert: the program asks only when it cannot start safely or when quitting would lose
// audio; and the desktop's about panel. GUI thread.
class AlertDialog
{
public:
    struct Alert
    {
        QString message;
        QString informativeText;
        // The first is the default; none: the desktop's single acknowledging button.
        QStringList buttons;
    };

    virtual ~AlertDialog() = default;

    // Blocks until the user dismisses the alert; the index of the chosen button, or -1 when the
    // alert was closed without choosing one.
    virtual int run(const Alert &alert) = 0;

    // The program's about panel: its name and version above a one-line summary. Blocks until the
    // user closes it.
    virtual void about(const QString &name, const QString &version, const QString &summary) = 0;
};

}

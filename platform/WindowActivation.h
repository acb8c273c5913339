#pragma once

#include <QString>

class QWindow;

namespace platform {

// Brings one of this program's windows to the front with the keyboard focus. GUI thread.
class WindowActivation
{
public:
    virtual ~WindowActivation() = default;

    // `activationToken`, when the desktop gave one with the request (a later start of the
    // program, say), lets the window take the focus where the desktop prevents focus stealing.
    virtual void activate(QWindow &window, const QString &activationToken) = 0;
};

}

/*
 * Brings the program forward by raising each visible top-level window and asking the window system
 * to activate it.
 */
#include "WindowProgramActivation.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

void WindowProgramActivation::bringToFront()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (!window->isVisible())
            continue;
        window->raise();
        window->requestActivate();
    }
}

}

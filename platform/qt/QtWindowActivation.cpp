#include "QtWindowActivation.h"

#include <QGuiApplication>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace platform {

void QtWindowActivation::activate(QWindow &window, const QString &activationToken)
{
    // Qt's Wayland plugin hands this variable to the compositor with the next activation and
    // then clears it.
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == u"wayland"_s)
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window.raise();
    window.requestActivate();
}

}

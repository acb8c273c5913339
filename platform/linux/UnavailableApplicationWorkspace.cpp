/*
 * Answers this process's own id from the toolkit, which needs no window manager.
 */
#include "UnavailableApplicationWorkspace.h"

#include <QCoreApplication>

namespace platform {

qint64 UnavailableApplicationWorkspace::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

}

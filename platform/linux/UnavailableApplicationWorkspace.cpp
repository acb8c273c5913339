#include "UnavailableApplicationWorkspace.h"

#include <QCoreApplication>

qint64 UnavailableApplicationWorkspace::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

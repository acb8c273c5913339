/*
 * Hands each address to QDesktopServices, which opens it with the desktop's default handler.
 */
#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace platform {

void DesktopUrlOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

}

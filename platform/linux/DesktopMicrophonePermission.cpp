/*
 * Grants the microphone unconditionally: status is always authorized, and each request is answered
 * true later on the context's event loop.
 */
#include "DesktopMicrophonePermission.h"

#include <QMetaObject>

namespace platform {

MicrophonePermission::Status DesktopMicrophonePermission::status()
{
    return Status::authorized;
}

void DesktopMicrophonePermission::request(QObject *context, std::function<void(bool granted)> answer)
{
    QMetaObject::invokeMethod(context, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

}

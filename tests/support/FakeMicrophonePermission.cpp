/*
 * Queues each request with its context until the test calls answer(), which replies to all of them
 * through each context's event loop.
 */
#include "FakeMicrophonePermission.h"

#include <QMetaObject>

void FakeMicrophonePermission::request(QObject *context, std::function<void(bool granted)> answer)
{
    ++requestCount;
    m_pending.push_back({context, std::move(answer)});
}

void FakeMicrophonePermission::answer(bool granted)
{
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &request : pending) {
        // A destroyed context leaves a null QPointer, so its answer is dropped.
        if (request.context) {
            QMetaObject::invokeMethod(
                request.context, [answer = request.answer, granted] { answer(granted); }, Qt::QueuedConnection);
        }
    }
}

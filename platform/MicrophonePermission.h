#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Whether this program may record from the microphone.
class MicrophonePermission
{
public:
    enum class Status { notDetermined, restricted, denied, authorized };

    virtual ~MicrophonePermission() = default;

    virtual Status status() = 0;
    // Asks the user. `answer` runs later on the thread of `context`, with whether access was
    // granted, and is dropped when `context` is destroyed first.
    virtual void request(QObject *context, std::function<void(bool granted)> answer) = 0;
};

}

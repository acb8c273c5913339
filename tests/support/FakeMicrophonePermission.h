#pragma once

#include "MicrophonePermission.h"

#include <QPointer>

#include <vector>

// Microphone permission as the test sets it; requests wait until the test answers them.
class FakeMicrophonePermission final : public platform::MicrophonePermission
{
public:
    Status current = Status::authorized;
    int requestCount = 0;

    Status status() override { return current; }
    void request(QObject *context, std::function<void(bool granted)> answer) override;

    bool hasPendingRequest() const { return !m_pending.empty(); }
    // Answers every pending request, from the event loop, as the user would.
    void answer(bool granted);

private:
    struct Pending
    {
        QPointer<QObject> context;
        std::function<void(bool)> answer;
    };
    std::vector<Pending> m_pending;
};

#pragma once

#include "RunningApplication.h"

#include <functional>

// Another application, as the test describes it.
class FakeRunningApplication final : public platform::RunningApplication
{
public:
    FakeRunningApplication(qint64 processId, std::optional<QString> name)
        : pid(processId), name(std::move(name))
    {
    }

    qint64 pid;
    std::optional<QString> name;
    bool terminated = false;
    bool acceptsActivation = true;
    int activationCount = 0;
    // What the desktop does once an activation was accepted (for example, make it frontmost).
    std::function<void()> onActivate;

    qint64 processId() const override { return pid; }
    std::optional<QString> localizedName() const override { return name; }
    bool isTerminated() const override { return terminated; }
    bool activate() override
    {
        ++activationCount;
        if (acceptsActivation && onActivate)
            onActivate();
        return acceptsActivation;
    }
};

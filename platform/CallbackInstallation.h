#pragma once

#include "Installation.h"

#include <functional>

namespace platform {

// An installation whose removal is one function, run when it is destroyed.
class CallbackInstallation final : public Installation
{
public:
    explicit CallbackInstallation(std::function<void()> remove) : m_remove(std::move(remove)) {}
    ~CallbackInstallation() override
    {
        if (m_remove)
            m_remove();
    }
    CallbackInstallation(const CallbackInstallation &) = delete;
    CallbackInstallation &operator=(const CallbackInstallation &) = delete;

private:
    std::function<void()> m_remove;
};

}

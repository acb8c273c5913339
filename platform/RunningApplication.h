#pragma once

#include <QString>

#include <optional>

namespace platform {

// A handle of another running application, such as the one a paste goes to.
class RunningApplication
{
public:
    virtual ~RunningApplication() = default;

    virtual qint64 processId() const = 0;
    virtual std::optional<QString> localizedName() const = 0;
    virtual bool isTerminated() const = 0;
    // Asks the application to come to the front; answers whether the request was accepted.
    virtual bool activate() = 0;
    // Whether `other` is a handle of the same application. By process, where the desktop tells
    // one; a handle without a process names its own way of telling.
    virtual bool isSameApplication(const RunningApplication &other) const { return processId() == other.processId(); }
};

}

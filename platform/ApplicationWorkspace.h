#pragma once

#include "RunningApplication.h"

#include <memory>

namespace platform {

// The applications of the desktop session, as far as this program can see them.
class ApplicationWorkspace
{
public:
    virtual ~ApplicationWorkspace() = default;

    // The application in front now, if any can be told.
    virtual std::shared_ptr<RunningApplication> frontmostApplication() = 0;
    virtual qint64 currentProcessId() const = 0;
};

}

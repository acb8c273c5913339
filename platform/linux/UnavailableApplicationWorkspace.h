#pragma once

#include "ApplicationWorkspace.h"

namespace platform {

// Stands in until the desktop's window manager can be asked: no application is known to be in
// front, so nothing is remembered as a paste target.
class UnavailableApplicationWorkspace final : public ApplicationWorkspace
{
public:
    std::shared_ptr<RunningApplication> frontmostApplication() override { return nullptr; }
    qint64 currentProcessId() const override;
};

}

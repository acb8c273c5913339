/*
 * Answers with whatever the test stored in its public fields. frontmost starts as a null pointer
 * and the process id as 4242.
 */
#pragma once

#include "ApplicationWorkspace.h"

// The desktop's applications as the test arranges them.
class FakeApplicationWorkspace final : public platform::ApplicationWorkspace
{
public:
    std::shared_ptr<platform::RunningApplication> frontmost;
    qint64 ownProcessId = 4242;

    std::shared_ptr<platform::RunningApplication> frontmostApplication() override { return frontmost; }
    qint64 currentProcessId() const override { return ownProcessId; }
};

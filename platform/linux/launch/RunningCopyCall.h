#pragma once

#include <chrono>
#include <string>

namespace platform {

// Asks the copy of the program that owns `applicationId` on the bus at `busAddress` to run
// `action` (org.freedesktop.Application.ActivateAction), handing on `activationToken`. Answers
// whether a running copy was found and asked; false without a bus or a copy. No reply of the
// copy is awaited, and every wait on the bus ends after `busTimeout`, so neither a copy that
// hangs nor a bus that stopped answering holds up the key binding that ran the command.
bool runActionInRunningCopy(const std::string &busAddress, const std::string &applicationId, const std::string &action,
                            const std::string &activationToken,
                            std::chrono::milliseconds busTimeout = std::chrono::seconds(1));

}

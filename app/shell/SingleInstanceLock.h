#pragma once

#include "Result.h"

#include <QString>

#include <memory>

// Only one copy of the program may run per user: two would both grab the shortcut and both
// paste. The copy that runs holds an exclusive advisory lock on a file that is never written
// and never deleted; the system releases the lock when the descriptor is closed or the process
// ends, so a crashed copy leaves no stale lock behind.
class SingleInstanceLock
{
public:
    // Opens the file at `path` (created with mode 0600 when missing, never through a symbolic
    // link, closed in programs this process starts) and tries the lock without waiting. Fails
    // when the file cannot be opened or the attempt fails for another reason than another
    // process holding the lock; the error carries the POSIX code.
    static Result<std::unique_ptr<SingleInstanceLock>> open(const QString &path);

    // Closes the descriptor, which releases the lock.
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    int descriptor() const { return m_descriptor; }
    // Whether this process holds the lock; when another one does, the file stays open anyway.
    bool acquired() const { return m_acquired; }

private:
    SingleInstanceLock(int descriptor, bool acquired) : m_descriptor(descriptor), m_acquired(acquired) {}

    const int m_descriptor;
    const bool m_acquired;
};

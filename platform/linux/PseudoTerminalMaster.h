#pragma once

#include <QtGlobal>

namespace platform {

// Whether the process holds the master side of a pseudo-terminal open, as a terminal emulator
// does for the shell in each of its tabs. False when the process is gone or its open files are
// not this user's to see (/proc/<pid>/fd).
bool holdsPseudoTerminalMaster(qint64 processId);

}

#include "CoreDumps.h"

#include <sys/resource.h>

namespace platform {

bool disableCoreDumps()
{
    // A zero limit also stops systemd-coredump, which honours the limit it is handed.
    const rlimit none{0, 0};
    return ::setrlimit(RLIMIT_CORE, &none) == 0;
}

}

#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, starts the
# services the tests talk to (each in a throw-away folder), runs every test with ctest and
# stops the services again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test

build="$root/build/asan"
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVOXTREL_SANITIZE=ON
fi
cmake --build "$build" -j"$(nproc)"

# shellcheck source=service-runtime.sh
source "$root/scripts/service-runtime.sh" test

# Each service script starts its daemon, exports what clients need, and registers its stop.
for service in "$root"/scripts/services/*.sh; do
    [[ -e $service ]] || continue
    # shellcheck source=/dev/null
    source "$service"
done

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"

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

VOXTREL_TEST_RUNTIME=$(mktemp -d /tmp/voxtrel-test.XXXXXX)
export VOXTREL_TEST_RUNTIME
cleanups=()
on_exit() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
    rm -rf "$VOXTREL_TEST_RUNTIME"
}
trap on_exit EXIT

# Each service script starts its daemon, exports what clients need, and registers its stop.
for service in "$root"/scripts/services/*.sh; do
    [[ -e $service ]] || continue
    # shellcheck source=/dev/null
    source "$service"
done

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"

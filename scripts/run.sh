#!/usr/bin/env bash
# Installs what is missing, builds Voxtrel and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run

build="$root/build/release"
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXTREL_BUILD_TESTS=OFF -DVOXTREL_BUILD_BENCH=OFF
fi
cmake --build "$build" --target voxtrel -j"$(nproc)"
exec "$build/app/voxtrel" "$@"

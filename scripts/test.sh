#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, starts the
# services the tests talk to (each in a throw-away folder), runs every test with ctest and
# stops the services again. Run without arguments, it then runs the tests of code that crosses
# threads once more, built with ThreadSanitizer, and each fuzz target of the outside-input
# decoders for a short while (VOXTREL_FUZZ_SECONDS per target, default 20; 0 skips them).
# Arguments go to ctest (e.g. `-R KeyStore`) and run only the tests they select.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test

build="$root/build/asan"
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVOXTREL_SANITIZE=ON
fi
cmake --build "$build" -j"$(nproc)"

everything=$(( $# == 0 ))
tsan="$root/build/tsan"
if (( everything )); then
    if [[ ! -f $tsan/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DVOXTREL_SANITIZE=thread -DVOXTREL_BUILD_BENCH=OFF
    fi
    cmake --build "$tsan" -j"$(nproc)" --target voxtrel_thread_tests
fi

# shellcheck source=service-runtime.sh
source "$root/scripts/service-runtime.sh" test

# Each service script starts its daemon, exports what clients need, and registers its stop.
for service in "$root"/scripts/services/*.sh; do
    [[ -e $service ]] || continue
    # shellcheck source=/dev/null
    source "$service"
done

failed=()
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || failed+=("tests")
if (( everything )); then
    (cd "$tsan" && ctest --output-on-failure -j"$(nproc)" -L threads) || failed+=("ThreadSanitizer tests")
    fuzz_seconds=${VOXTREL_FUZZ_SECONDS:-20}
    if (( fuzz_seconds > 0 )); then
        "$root/scripts/fuzz.sh" "$fuzz_seconds" || failed+=("fuzzing")
    fi
fi
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi

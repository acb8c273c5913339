#!/usr/bin/env bash
# Builds the fuzz targets of the outside-input decoders (clang, libFuzzer with ASan and UBSan) in
# build/fuzz and runs each for the given number of seconds, one after the other.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# An input that takes longer than 25 seconds counts as a hang (generous: a loaded machine stalls).
# Inputs found on the way gather in build/fuzz/corpus/<target> (the seeds in tests/fuzz/corpus
# stay as they are); a crash, hang, leak or broken property leaves its input in
# build/fuzz/artifacts and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true

build="$root/build/fuzz"
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVOXTREL_FUZZ=ON -DVOXTREL_BUILD_TESTS=OFF -DVOXTREL_BUILD_BENCH=OFF
fi

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for seeds in "$root"/tests/fuzz/corpus/*/; do
        targets+=("$(basename "$seeds")")
    done
fi
mkdir -p "$build/artifacts" "$build/logs"
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >"$build/logs/build.log" 2>&1; then
    tail -n 40 "$build/logs/build.log"
    exit 1
fi

dictionary() {
    case $1 in
        TranscriptEventFuzz | JsonObjectReaderFuzz | SubscriptionRepliesFuzz) echo "$root/tests/fuzz/json.dict" ;;
        RelayAddressFuzz) echo "$root/tests/fuzz/url.dict" ;;
        PreferenceFileFuzz) echo "$root/tests/fuzz/settings.dict" ;;
    esac
}

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/artifacts/$target-")
    dict=$(dictionary "$target")
    [[ -n $dict ]] && options+=(-dict="$dict")
    if "$build/tests/fuzz/$target" "${options[@]}" "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} runs in ${seconds}s, nothing found"
    else
        echo "fuzz $target: FAILED (log $log)"
        grep -v '^#' "$log" | tail -n 40
        failed+=("$target")
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz findings in: ${failed[*]}"
    exit 1
fi

# shellcheck shell=bash
# Sourced by the bench scripts. build_release_targets <sources> <build folder> <target>…
# installs what they need and builds the targets in the Release build folder (made if missing).
# One target per call: with the Makefile generator two targets in one call run two makes that
# race on the shared static libraries.
build_release_targets() {
    local root=$1 build=$2 target
    shift 2
    "$root/scripts/install-deps.sh" test
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOXTREL_BUILD_BENCH=ON
    fi
    for target in "$@"; do
        cmake --build "$build" -j2 --target "$target"
    done
}

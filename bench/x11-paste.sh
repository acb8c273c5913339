#!/usr/bin/env bash
# Paste latency on X11: a finished dictation's text into another program's line edit through the
# model and the real adapters, against the bare XTest Ctrl+V into the same line edit. Starts Xvfb
# and openbox as scripts/test.sh does. Usage: bench/x11-paste.sh [release build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" X11PasteBench voxtrel-paste-target

VOXTREL_TEST_RUNTIME=$(mktemp -d /tmp/voxtrel-bench.XXXXXX)
export VOXTREL_TEST_RUNTIME
cleanups=()
on_exit() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
    rm -rf "$VOXTREL_TEST_RUNTIME"
}
trap on_exit EXIT
# shellcheck source=../scripts/services/x11.sh
source "$root/scripts/services/x11.sh"

"$build/bench/X11PasteBench" --benchmark_counters_tabular=true

#!/usr/bin/env bash
# Latency of a modifier tap from the key's release to the shortcut's action, against a bare
# XInput 2 client seeing the same release (the floor), and of `voxtrel --toggle` to the running
# copy's action, on an Xvfb with openbox as scripts/test.sh starts them. Usage: bench/shortcut-latency.sh [benchmark build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" ShortcutLatencyBench

# shellcheck source=../scripts/service-runtime.sh
source "$root/scripts/service-runtime.sh" bench
# shellcheck source=../scripts/services/x11.sh
source "$root/scripts/services/x11.sh"

"$build/bench/ShortcutLatencyBench" --benchmark_counters_tabular=true

#!/usr/bin/env bash
# Paste latency on a Wayland desktop: a finished dictation's text into a native Qt line edit on
# headless sway through the model and the real Wayland adapters, against the bare virtual-keyboard
# Ctrl+V into the same line edit. Starts sway as scripts/test.sh does.
# Usage: bench/wayland-paste.sh [release build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" WaylandPasteBench voxtrel-paste-target

# shellcheck source=../scripts/service-runtime.sh
source "$root/scripts/service-runtime.sh" bench
# shellcheck source=../scripts/services/wayland.sh
source "$root/scripts/services/wayland.sh"

# The benchmark runs here, outside the desktop; only its own connection and the target are on it.
QT_QPA_PLATFORM=offscreen "$build/bench/WaylandPasteBench" --benchmark_counters_tabular=true

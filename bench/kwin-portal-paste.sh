#!/usr/bin/env bash
# Paste latency on KDE Plasma under Wayland: a finished dictation's text into a native Wayland
# line edit through the model and KDE's RemoteDesktop portal on a headless KWin, against the bare
# portal Ctrl+V into the same line edit. Starts KWin and the portal as scripts/test.sh does for
# the KdePortal tests. Usage: bench/kwin-portal-paste.sh [release build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" KWinPortalPasteBench voxtrel-paste-target

# shellcheck source=../scripts/service-runtime.sh
source "$root/scripts/service-runtime.sh" bench
# The service starts for a selection that names a KdePortal test.
set -- -R KdePortalDeliveryTest
# shellcheck source=../scripts/services/kde-portal.sh
source "$root/scripts/services/kde-portal.sh"
[[ -n ${VOXTREL_TEST_KDE_BUS:-} ]] || { echo "KDE's portal did not start" >&2; exit 1; }

"$build/bench/KWinPortalPasteBench" --benchmark_counters_tabular=true

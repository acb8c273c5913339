#!/usr/bin/env bash
# Start → first paint of the real program against an empty Qt Widgets window of its own, on a
# private Xvfb with openbox, PulseAudio and session bus with the keyring, as scripts/test.sh
# starts them. A key is stored first, so the program starts with its main window, as it does for
# its users. Usage: bench/startup.sh [benchmark build folder] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
rounds=${2:-30}

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" StartupBench EmptyWindow FirstPaintProbe voxtrel

# shellcheck source=../scripts/service-runtime.sh
source "$root/scripts/service-runtime.sh" bench
for service in x11 pulseaudio secret-service; do
    # shellcheck source=/dev/null
    source "$root/scripts/services/$service.sh"
done

app_id=$(sed -n 's/^VOXTREL_APP_ID:STRING=//p' "$build/CMakeCache.txt")
printf 'xai-bench-key' | secret-tool store --label="Voxtrel API key" service "$app_id.xai" account personal-api-key
# The program's own settings and lock in a throw-away home.
export XDG_CONFIG_HOME="$VOXTREL_TEST_RUNTIME/config" XDG_DATA_HOME="$VOXTREL_TEST_RUNTIME/data"
unset QT_QPA_PLATFORM
echo "load: $(uptime)"
DISPLAY=$VOXTREL_TEST_DISPLAY "$build/bench/StartupBench" "$build/app/voxtrel" "$build/bench/EmptyWindow" \
    "$build/bench/libFirstPaintProbe.so" "$rounds"
echo "load: $(uptime)"

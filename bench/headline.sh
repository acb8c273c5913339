#!/usr/bin/env bash
# The headline figures, each against a floor measured in the same run, on a private Xvfb with
# openbox, a private PulseAudio playing speech into its virtual microphone and a private session
# bus with the keyring, as scripts/test.sh starts them:
#   - shortcut tap → first audio captured, against parecord's first bytes;
#   - final transcript event → text in another program's line edit, against the bare XTest paste;
#   - the idle program (window hidden, tray shown) against an empty Qt Widgets window: memory and
#     wake-ups.
# Usage: bench/headline.sh [benchmark build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" TapToAudioBench X11PasteBench IdleFootprintBench voxtrel voxtrel-paste-target

# shellcheck source=../scripts/service-runtime.sh
source "$root/scripts/service-runtime.sh" bench
for service in x11 pulseaudio secret-service; do
    # shellcheck source=/dev/null
    source "$root/scripts/services/$service.sh"
done

# Speech throughout, so the microphone hears something. paplay ends with the daemon.
(while paplay --device="$VOXTREL_TEST_PULSE_SINK" "$VOXTREL_TEST_SPEECH_WAV" 2>/dev/null; do :; done) &
cleanups+=("voxtrel_stop $!")

echo "== Shortcut tap to first audio"
"$build/bench/TapToAudioBench" --benchmark_counters_tabular=true
echo "== Final transcript event to pasted text"
"$build/bench/X11PasteBench" --benchmark_counters_tabular=true
echo "== Idle"
# With a saved key the program starts with its main window alone, as it does for its users.
app_id=$(sed -n 's/^VOXTREL_APP_ID:STRING=//p' "$build/CMakeCache.txt")
printf 'xai-bench-key' | secret-tool store --label="Voxtrel API key" service "$app_id.xai" account personal-api-key
DISPLAY=$VOXTREL_TEST_DISPLAY "$build/bench/IdleFootprintBench" "$build/app/voxtrel" 20

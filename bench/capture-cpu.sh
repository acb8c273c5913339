#!/usr/bin/env bash
# CPU use of the capture recording the sound server's default source for 30 seconds, next to
# parecord recording the same source in the same format (its own rate and channels, float32) to
# /dev/null at the same time. Starts a headless PulseAudio daemon as scripts/test.sh does and
# plays speech into it throughout. Usage: bench/capture-cpu.sh [benchmark build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
seconds=30

# shellcheck source=release-build.sh
source "$root/bench/release-build.sh"
build_release_targets "$root" "$build" CaptureCpuBench

# shellcheck source=../scripts/service-runtime.sh
source "$root/scripts/service-runtime.sh" bench
# shellcheck source=../scripts/services/pulseaudio.sh
source "$root/scripts/services/pulseaudio.sh"
pulse_pid=${cleanups[-1]#voxtrel_stop } # the daemon pulseaudio.sh just started

# Speech throughout, so both record sound rather than silence. paplay ends with the daemon.
(while paplay --device="$VOXTREL_TEST_PULSE_SINK" "$VOXTREL_TEST_SPEECH_WAV" 2>/dev/null; do :; done) &
cleanups+=("voxtrel_stop $!")

# Context switches of all of a process's threads.
switches() {
    cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
}
source_name=$(pactl get-default-source)
read -r rate channels < <(pactl list short sources |
    awk -v name="$source_name" '$2 == name { sub("Hz", "", $6); sub("ch", "", $5); print $6, $5 }')
echo "Source $source_name: $rate Hz, $channels channels; recording ${seconds} s with both at once."

/usr/bin/time -f '%U %S %e' -o "$VOXTREL_TEST_RUNTIME/parecord.time" \
    timeout -s INT "$seconds" parecord --device="$source_name" --raw --format=float32le \
    --rate="$rate" --channels="$channels" /dev/null &
parecord_pid=$!
server_cpu_before=$(awk '{ print $14 + $15 }' /proc/"$pulse_pid"/stat)
server_switches_before=$(switches "$pulse_pid")
/usr/bin/time -f '%U %S %e' -o "$VOXTREL_TEST_RUNTIME/capture.time" \
    "$build/bench/CaptureCpuBench" --benchmark_counters_tabular=true
server_cpu=$(( $(awk '{ print $14 + $15 }' /proc/"$pulse_pid"/stat) - server_cpu_before ))
server_switches=$(( $(switches "$pulse_pid") - server_switches_before ))
wait "$parecord_pid" || true

report() {
    local user system elapsed # the last line: time adds a status line when timeout ends parecord
    read -r user system elapsed < <(tail -n 1 "$2")
    awk -v who="$1" -v u="$user" -v s="$system" -v e="$elapsed" \
        'BEGIN { printf "%-32s %6.2f s CPU (user %.2f + system %.2f) over %5.1f s = %5.2f %% of one core\n", who, u + s, u, s, e, 100 * (u + s) / e }'
}
echo
echo "Whole processes, start to end:"
report "voxtrel capture (CaptureCpuBench)" "$VOXTREL_TEST_RUNTIME/capture.time"
report "parecord to /dev/null" "$VOXTREL_TEST_RUNTIME/parecord.time"
awk -v t="$server_cpu" -v hz="$(getconf CLK_TCK)" -v n="$server_switches" -v s="$seconds" \
    'BEGIN { printf "%-32s %6.2f s CPU over the capture, %.0f wake-ups/s (both recorders together)\n", "sound server", t / hz, n / s }'
echo "load: $(uptime)"

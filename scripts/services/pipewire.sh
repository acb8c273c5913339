# shellcheck shell=bash
# PipeWire, the sound server of most desktops, for the capture tests: each of their cases starts
# a private PipeWire with WirePlumber and the Pulse server in a throw-away folder of its own
# through pipewire-session here, beside the PulseAudio cases. Starts nothing itself; exports
# VOXTREL_TEST_PIPEWIRE_SESSION, the launcher's path.

for program in pipewire wireplumber pipewire-pulse dbus-daemon; do
    if ! command -v "$program" >/dev/null; then
        echo "$program is missing: scripts/install-deps.sh test installs it" >&2
        exit 1
    fi
done
VOXTREL_TEST_PIPEWIRE_SESSION="$root/scripts/services/pipewire-session"
export VOXTREL_TEST_PIPEWIRE_SESSION

#!/usr/bin/env bash
# The program as a native client of the headless Wayland desktop (scripts/services/wayland.sh),
# started and stopped by the desktop's own key binding running `--toggle`, with the keys typed by
# the compositor's virtual keyboard as a user's would be: a whole dictation against a local speech
# peer, down to the transcript in the window.
# Usage: toggle-binding-test.sh <VoxtrelTestCopy> <session bus configuration>
set -euo pipefail
copy=$1
bus_config=$2
app_id=app.voxtrel.WaylandTest
if [[ -z ${VOXTREL_TEST_WAYLAND_SESSION:-} ]]; then
    echo "No test Wayland compositor: scripts/test.sh starts one."
    exit 77
fi
client() { "$VOXTREL_TEST_WAYLAND_SESSION" "$@"; }
fail() {
    echo "FAILED: $*" >&2
    echo "--- the program printed:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
}

work=$(mktemp -d)
chmod 755 "$work"
install -d -m 700 -o "$VOXTREL_TEST_WAYLAND_USER" "$work/home"
# The build folder may be closed to the compositor's user (a clone under /root): copies it can read.
install -m 755 "$copy" "$work/VoxtrelTestCopy"
install -m 644 "$bus_config" "$work/bus.conf"
# The speech peer's certificate, for the program's peer to serve and its client to trust.
install -m 644 -o "$VOXTREL_TEST_WAYLAND_USER" "${VOXTREL_TEST_TLS_CERT:?no test certificate}" "$work/peer.crt"
install -m 600 -o "$VOXTREL_TEST_WAYLAND_USER" "${VOXTREL_TEST_TLS_KEY:?}" "$work/peer.key"
copy=$work/VoxtrelTestCopy
bus_config=$work/bus.conf
stop() {
    if [[ -s $work/home/pid ]]; then kill "$(cat "$work/home/pid")" 2>/dev/null || true; fi
    client swaymsg "unbindsym Mod4+Shift+space" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT

# Waits until the program has printed `line` `times` times in all.
wait_for() {
    local line=$1 times=${2:-1}
    for _ in $(seq 400); do
        (($(grep -cxF -- "$line" "$work/out" || true) >= times)) && return 0
        sleep 0.05
    done
    return 1
}

# The program on a session bus of its own, in a Wayland session; it chooses its platform itself.
# shellcheck disable=SC2016 # the inner shell expands them, inside the bus session
client XDG_SESSION_TYPE=wayland XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    VOXTREL_TEST_KEY=xai-test VOXTREL_TEST_SPEECH_PEER=1 \
    VOXTREL_TEST_TLS_CERT="$work/peer.crt" VOXTREL_TEST_TLS_KEY="$work/peer.key" \
    dbus-run-session --config-file="$bus_config" -- \
    sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0/bus"; echo $$ >"$0/pid"; exec "$@"' "$work/home" "$copy" "$app_id" \
    >"$work/out" 2>"$work/err" </dev/null &
wait_for "window shown" || fail "the window did not show"

# Native, known to the compositor by its desktop entry's name (the window maps a little after Qt shows it).
mapped=no
for _ in $(seq 200); do
    tree=$(client swaymsg -t get_tree)
    if grep -q "\"app_id\": \"$app_id\"" <<<"$tree"; then
        mapped=yes
        break
    fi
    sleep 0.05
done
[[ $mapped == yes ]] || fail "no window with app_id $app_id; windows: $(grep -E '"(app_id|shell)"' <<<"$tree" | tr -d ' \n')"
grep -q '"shell": "xdg_shell"' <<<"$tree" || fail "the window is not a native Wayland one"

# The binding a user makes in sway's configuration, with the program's bus in its environment.
# Quoted: sway would split the bus address at its commas.
binding="bindsym Mod4+Shift+space exec \"env DBUS_SESSION_BUS_ADDRESS='$(cat "$work/home/bus")' $copy $app_id --toggle\""
answer=$(client swaymsg "$binding") || fail "sway refused the binding: $answer"
press() { client wtype -M logo -M shift -k space -m shift -m logo; }

press
wait_for "status Listening. Speak your mind." || fail "the first press did not start a recording"
press
wait_for "status Finishing your last words…" || fail "the second press did not stop the recording"
wait_for "transcript shown Hello from the local peer." || fail "the transcript did not reach the window"
(($(grep -cx "window shown" "$work/out") == 1)) || fail "the binding brought the window forward"
kill -0 "$(cat "$work/home/pid")" || fail "the program ended"
echo "1 passed, 0 failed"

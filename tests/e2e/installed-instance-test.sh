#!/usr/bin/env bash
# The installed program as a user starts it: `cmake --install` into a temporary prefix, then the
# installed binary on a display, window manager and session bus of this test's own. The first copy
# runs with its window; once another program has taken the focus and the window is minimised, a
# second start brings the first copy's window forward and ends by itself (exit 0), without a window
# of its own.
# Usage: installed-instance-test.sh <build folder> <application id> <openbox rc.xml>
#        <a program that opens a window>
set -euo pipefail
build=$1
app_id=$2
openbox_rc=$3
other_program=$4
work=$(mktemp -d /tmp/voxtrel-installed.XXXXXX)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done >&2
    exit 1
}
# wait_for <tenths of a second> <command…>: true once the command succeeds.
wait_for() {
    local tries=$1
    shift
    for ((; tries > 0; tries--)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install"
program=$work/prefix/bin/voxtrel
[[ -x $program ]] || fail "no bin/voxtrel under the prefix"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CURRENT_DESKTOP DESKTOP_SESSION DESKTOP_STARTUP_ID

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 display <&3 || fail "Xvfb did not start"
export DISPLAY=:$display
openbox --sm-disable --config-file "$openbox_rc" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"

# A bus that activates nothing, so neither copy starts a daemon that would outlive the test.
bus=$(dbus-daemon --config-file="$(dirname "$0")/../../scripts/services/quiet-session-bus.conf" \
    --address="unix:path=$work/bus.socket" --fork --print-address=1 --print-pid=1)
pids+=("$(sed -n 2p <<<"$bus")")
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")

# The client windows the window manager knows by the name "Voxtrel", one id a line.
voxtrel_windows() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qx '_NET_WM_NAME(UTF8_STRING) = "Voxtrel"' && echo $((id))
    done
    return 0
}
active_window() { echo $(($(xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*' | head -n1))); }
one_voxtrel_window() { [[ $(voxtrel_windows | wc -l) -eq 1 ]]; }
is_active() { [[ $(active_window) -eq $1 ]]; }
# The window is active, or a sheet of it (a window transient for it, such as the settings) is.
is_in_front() {
    local active
    active=$(active_window)
    [[ $active -eq $1 ]] && return 0
    [[ $(($(xprop -id "$active" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*' || echo 0))) -eq $1 ]]
}
is_viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

"$program" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 300 one_voxtrel_window || fail "the first copy showed no window"
window=$(voxtrel_windows)
# Its launch is finished once it owns the application id on the bus.
wait_for 100 eval 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:$app_id | grep -q "boolean true"' ||
    fail "the first copy did not take its name on the session bus"

# The user works elsewhere: another program in front, the window minimised.
"$other_program" >/dev/null 2>&1 &
pids+=($!)
wait_for 100 eval '! is_active "$window"' || fail "the other program did not take the focus"
xdotool windowminimize "$window"
wait_for 50 eval '! is_viewable "$window"' || fail "the window did not minimise"

started=$(date +%s%N)
"$program" >"$work/second.log" 2>&1 &
second=$!
pids+=("$second")
wait_for 200 eval '! kill -0 "$second" 2>/dev/null' || fail "the second copy is still running"
status=0
wait "$second" || status=$?
echo "the second start ended after $((($(date +%s%N) - started) / 1000000)) ms"
[[ $status -eq 0 ]] || fail "the second copy ended with status $status"

wait_for 50 is_viewable "$window" || fail "the first window was not brought back"
wait_for 50 is_in_front "$window" || fail "the first window is not in front (active: $(xprop -id "$(active_window)" _NET_WM_NAME WM_CLASS))"
one_voxtrel_window || fail "windows named Voxtrel: $(voxtrel_windows | tr '\n' ' ')"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
echo "one copy runs; the second start brought its window forward and ended"

#!/usr/bin/env bash
# Whole dictations on the headless Wayland desktop (scripts/services/wayland.sh), delivered by the
# program's real Wayland adapters: the text from the local speech peer is pasted into the window
# in front when the dictation started (a native Qt line edit, or foot with Ctrl+Shift+V) exactly
# once and is on the clipboard as wl-paste reads it; when the target closed, another window kept
# taking the front, or the program's own window was in front, it is only copied.
# Usage: delivery-test.sh <VoxtrelTestCopy> <paste-target program> <session bus configuration> [case...]
set -euo pipefail
copy=$1
target_program=$2
bus_config=$3
shift 3
cases=("$@")
((${#cases[@]})) || cases=(line-edit terminal target-closed front-taken own-window)
app_id=app.voxtrel.WaylandDeliveryTest
transcript="Hello from the local peer."
if [[ -z ${VOXTREL_TEST_WAYLAND_SESSION:-} ]]; then
    echo "No test Wayland compositor: scripts/test.sh starts one."
    exit 77
fi
client() { "$VOXTREL_TEST_WAYLAND_SESSION" "$@"; }
# In the background, as the process itself (everything on the way execs), so that $! is its id.
start_client() { exec "$VOXTREL_TEST_WAYLAND_SESSION" "$@"; }
user=$VOXTREL_TEST_WAYLAND_USER

work=$(mktemp -d)
chmod 755 "$work"
# The build folder may be closed to the compositor's user (a clone under /root): copies it can read.
install -m 755 "$copy" "$work/VoxtrelTestCopy"
install -m 755 "$target_program" "$work/voxtrel-paste-target"
install -m 644 "$bus_config" "$work/bus.conf"
install -m 644 -o "$user" "${VOXTREL_TEST_TLS_CERT:?no test certificate}" "$work/peer.crt"
install -m 600 -o "$user" "${VOXTREL_TEST_TLS_KEY:?}" "$work/peer.key"
# The paste targets quit when their standard input ends: all read this, which ends with the test.
exec {never_ending}< <(exec sleep 86400)
never_ending_pid=$!
pids=()
groups=() # process groups of pipelines
declare -A window_pid # of each paste target, by name
stop_all() {
    for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
    groups=()
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
trap 'stop_all; kill "$never_ending_pid"; rm -rf "$work"' EXIT

failures=0
case_name=
run=
fail() {
    echo "FAILED $case_name: $*" >&2
    echo "--- the program printed:" >&2
    cat "$run/out" "$run/err" >&2 || true
    exit 1
}

# Waits until `file` has a line `line`.
wait_for_line() {
    local file=$1 line=$2
    for _ in $(seq 400); do
        grep -qxF -- "$line" "$file" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
# The program's status lines, one a line, in order.
statuses() { sed -n 's/^status //p' "$run/out"; }
wait_for_status() { wait_for_line "$run/out" "status $1"; }
focused_app_id() { client swaymsg -r -t get_tree | jq -r '.. | select(.focused? == true) | .app_id // empty'; }
# Waits until the focused window is one with application id `1`.
wait_for_focus() {
    for _ in $(seq 200); do
        [[ $(focused_app_id) == "$1" ]] && return 0
        sleep 0.05
    done
    return 1
}
# The texts the paste target's line edit has shown, one a line.
target_texts() {
    local hex
    sed -n 's/^text [0-9]* //p' "$1" | while read -r hex; do printf '%s' "$hex" | xxd -r -p; echo; done
}
toggle() { client env DBUS_SESSION_BUS_ADDRESS="$(cat "$run/home/bus")" "$work/VoxtrelTestCopy" "$app_id" --toggle; }

start_program() {
    install -d -m 700 -o "$user" "$run/home" "$run/home/config/Voxtrel"
    printf '[General]\nautoPaste=true\n' >"$run/home/config/Voxtrel/Voxtrel.conf"
    chown -R "$user" "$run/home"
    # shellcheck disable=SC2016 # the inner shell expands them, inside the bus session
    start_client XDG_SESSION_TYPE=wayland XDG_DATA_HOME="$run/home/data" XDG_CONFIG_HOME="$run/home/config" \
        VOXTREL_TEST_KEY=xai-test VOXTREL_TEST_SPEECH_PEER=1 VOXTREL_TEST_WAYLAND_DELIVERY=1 \
        VOXTREL_TEST_TLS_CERT="$work/peer.crt" VOXTREL_TEST_TLS_KEY="$work/peer.key" \
        dbus-run-session --config-file="$work/bus.conf" -- \
        sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0/bus"; echo $$ >"$0/pid"; exec "$@"' "$run/home" \
        "$work/VoxtrelTestCopy" "$app_id" >"$run/out" 2>"$run/err" </dev/null &
    pids+=($!)
    wait_for_line "$run/out" "window shown" || fail "the window did not show"
    pids+=("$(cat "$run/home/pid")")
    wait_for_focus "$app_id" || fail "the program's window never had the focus"
}
start_line_edit() { # <name> <title>
    start_client QT_QPA_PLATFORM=wayland "$work/voxtrel-paste-target" --title "$2" >"$run/$1.out" 2>/dev/null \
        <&"$never_ending" &
    pids+=($!)
    window_pid[$1]=$!
    wait_for_line "$run/$1.out" "ready 1" || fail "the $1 window did not get the focus"
}
start_foot() {
    install -d -m 755 -o "$user" "$run/foot"
    start_client LC_ALL=C.UTF-8 foot --config=/dev/null sh -c "stty raw -echo; exec cat >'$run/foot/received'" \
        >/dev/null 2>"$run/foot.err" </dev/null &
    pids+=($!)
    wait_for_focus foot || fail "foot did not get the focus"
    for _ in $(seq 100); do [[ -e $run/foot/received ]] && break; sleep 0.05; done
}
# The other window takes the front back whenever the target gets it, as a user working there would.
keep_front_from() { # <target title> <other title>
    start_client setsid sh -c "swaymsg -m -r -t subscribe '[\"window\"]' \
        | jq --unbuffered -r 'select(.change == \"focus\") | .container.name' \
        | while read -r name; do [ \"\$name\" = '$1' ] && swaymsg '[title=\"$2\"] focus' >/dev/null; done" \
        >/dev/null 2>&1 &
    groups+=($!)
}

dictate() {
    toggle
    wait_for_status "Listening. Speak your mind." || fail "the toggle did not start a recording"
}
finish() {
    toggle
    wait_for_line "$run/out" "transcript shown $transcript" || fail "the transcript did not arrive"
    for _ in $(seq 200); do
        [[ $(statuses | tail -n1) == "Sent to "* || $(statuses | tail -n1) == "Copied. "* ]] && break
        sleep 0.05
    done
}
expect_status() {
    [[ $(statuses | tail -n1) == "$1" ]] || fail "the status is \"$(statuses | tail -n1)\", not \"$1\""
}
expect_clipboard() {
    local got
    got=$(client wl-paste --no-newline) || fail "wl-paste failed"
    [[ $got == "$transcript" ]] || fail "the clipboard holds \"$got\""
}
expect_texts() { # <window> <expected texts, one a line>
    sleep 0.3 # a second paste would have arrived by now
    local got
    got=$(target_texts "$run/$1.out")
    [[ $got == "$2" ]] || fail "the $1 window showed: $(printf '%q' "$got")"
}

run_case() {
    case_name=$1
    run="$work/$case_name"
    mkdir -p "$run"
    chmod 755 "$run"
    start_program
    case $case_name in
    line-edit)
        start_line_edit target Target
        dictate
        finish
        expect_status "Sent to voxtrel-paste-target and copied to your clipboard."
        expect_texts target "$transcript"
        expect_clipboard
        ;;
    terminal)
        start_foot
        dictate
        finish
        expect_status "Sent to foot and copied to your clipboard."
        sleep 0.3
        local got
        got=$(cat "$run/foot/received")
        [[ $got == "$transcript" ]] || fail "foot received $(printf '%q' "$got")"
        expect_clipboard
        ;;
    target-closed)
        start_line_edit target Target
        dictate
        kill "${window_pid[target]}"
        finish
        expect_status "Copied. Paste anywhere with Ctrl+V."
        expect_clipboard
        ;;
    front-taken)
        start_line_edit witness Witness
        start_line_edit target Target
        dictate
        keep_front_from Target Witness
        client swaymsg '[title="Witness"] focus' >/dev/null
        finish
        expect_status "Copied. Paste anywhere with Ctrl+V."
        expect_texts target ""
        expect_texts witness ""
        expect_clipboard
        ;;
    own-window)
        start_line_edit target Target
        client swaymsg "[app_id=\"$app_id\"] focus" >/dev/null
        wait_for_focus "$app_id" || fail "the program's window did not come to the front"
        dictate
        finish
        expect_status "Copied. Paste anywhere with Ctrl+V."
        expect_texts target ""
        expect_clipboard
        ;;
    *)
        fail "no such case"
        ;;
    esac
}

passed=0
for c in "${cases[@]}"; do
    # Each case in a shell of its own, which ends its processes however it ends.
    set +e
    (
        set -e
        trap stop_all EXIT
        run_case "$c"
    )
    status=$?
    set -e
    if ((status == 0)); then
        echo "passed: $c"
        passed=$((passed + 1))
    else
        failures=$((failures + 1))
    fi
done
echo "$passed passed, $failures failed"
((failures == 0))

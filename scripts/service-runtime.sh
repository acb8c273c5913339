# shellcheck shell=bash
# Sourced by the scripts that start test services (scripts/services/*.sh): makes their throw-away
# folder (VOXTREL_TEST_RUNTIME, named after the first argument) and the `cleanups` array, whose
# commands run in reverse order when the sourcing script exits, before the folder is removed;
# `voxtrel_stop <pid>` is the usual one.
VOXTREL_TEST_RUNTIME=$(mktemp -d "/tmp/voxtrel-${1:-test}.XXXXXX")
export VOXTREL_TEST_RUNTIME
cleanups=()
# Ends a service and waits until it is gone (5 s, then it is killed): an X server still shutting
# down removes the socket of the next one started on the same display number.
voxtrel_stop() {
    kill "$1" 2>/dev/null || return 0
    local _
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
}
voxtrel_stop_services() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
    rm -rf "$VOXTREL_TEST_RUNTIME"
}
trap voxtrel_stop_services EXIT

# shellcheck shell=bash
# Sourced by the scripts that start test services (scripts/services/*.sh): makes their throw-away
# folder (VOXTREL_TEST_RUNTIME, named after the first argument) and the `cleanups` array, whose
# commands run in reverse order when the sourcing script exits, before the folder is removed.
VOXTREL_TEST_RUNTIME=$(mktemp -d "/tmp/voxtrel-${1:-test}.XXXXXX")
export VOXTREL_TEST_RUNTIME
cleanups=()
voxtrel_stop_services() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
    rm -rf "$VOXTREL_TEST_RUNTIME"
}
trap voxtrel_stop_services EXIT

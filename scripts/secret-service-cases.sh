#!/usr/bin/env bash
# The key-store cases of the KeePassXC test, run by hand against the Secret Service of this
# desktop session: KWallet, or any store the test command cannot start. It uses an item of its
# own (service "app.voxtrel.ManualCheck.xai"), never the program's key, and removes it at the end.
#   1. round trip: save, read without and with prompts, replace, delete;
#   2. store locked by you: the read that must not prompt answers "blocked (-25308)" at once, and
#      no new window appears on the X display;
#   3. the asking read raises the store's unlock dialog; you cancel it: "cancelled";
#   4. unlocked again by you: the key is still there.
# Usage: scripts/secret-service-cases.sh [build folder]  (default build/asan; builds the probe)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/asan}
if [[ ! -f $build/CMakeCache.txt ]]; then
    echo "No build in $build: run scripts/test.sh first, or name a configured build folder." >&2
    exit 2
fi
cmake --build "$build" --target secret-store-probe >/dev/null
probe="$build/tests/credentials/secret-store-probe"
export VOXTREL_PROBE_APP_ID=app.voxtrel.ManualCheck

blocked="macOS blocked Keychain access (-25308). Choose Retry Keychain access and confirm the macOS prompt, or enter a key and choose Use for this session."
cancelled="Keychain access was cancelled. Retry or use a key for this session."
failures=0

# expect <what> <wanted output> <operation> [key on stdin]
expect() {
    local what=$1 wanted=$2 operation=$3 key=${4:-} got
    got=$(printf '%s' "$key" | "$probe" "$operation")
    if [[ $got == "$wanted" ]]; then
        echo "PASS  $what"
    else
        echo "FAIL  $what: $got"
        failures=$((failures + 1))
    fi
}

mapped_windows() {
    [[ -n ${DISPLAY:-} ]] || return 0
    xwininfo -root -children 2>/dev/null | grep -E '^ +0x' | awk '{print $1}' | sort |
        while read -r window; do
            xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' && echo "$window"
        done
}

pause() {
    echo "$1 Then press Enter."
    read -r _
}

first=$(head -c 12 /dev/urandom | base64)
second=$(head -c 12 /dev/urandom | base64)
echo "Secret Service on ${DBUS_SESSION_BUS_ADDRESS:-the default session bus}; unlock the store first."
expect "save" ok save "$first"
expect "read without prompts" ok check "$first"
expect "read with prompts" ok check-interactive "$first"
expect "replace" ok save "$second"
expect "read the replacement" ok check "$second"
expect "delete" ok delete
expect "read after delete gives no key" ok check ""
expect "save again for the locked cases" ok save "$first"

pause "Lock the store now (KWallet: close the wallet in KWallet Manager; KeePassXC: lock the database; GNOME Keyring: lock the login keyring in Seahorse)."
before=$(mapped_windows)
start=$(date +%s%N)
expect "locked: the read that must not prompt is refused" "$blocked" read
echo "      it answered in $(( ($(date +%s%N) - start) / 1000000 )) ms"
sleep 1
if [[ -n ${DISPLAY:-} ]]; then
    if [[ $(mapped_windows) == "$before" ]]; then
        echo "PASS  locked: no new window appeared"
    else
        echo "FAIL  locked: a new window appeared"
        failures=$((failures + 1))
    fi
fi

echo "The store's unlock dialog appears next: cancel it."
expect "locked: cancelling the unlock dialog reads as cancelled" "$cancelled" read-interactive
pause "Unlock the store again."
expect "the key survived" ok check "$first"
expect "clean up" ok delete
echo "$failures failure(s)"
[[ $failures -eq 0 ]]

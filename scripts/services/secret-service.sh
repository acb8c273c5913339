# shellcheck shell=bash
# A private D-Bus session bus with an unlocked GNOME Keyring for the tests that use the Secret
# Service, plus a second bus on which no Secret Service runs. The user's own bus and keyring are
# never reached: the buses listen on their own sockets and activate nothing, and the keyring
# lives in a throw-away HOME under "$VOXTREL_TEST_RUNTIME".
# Exports DBUS_SESSION_BUS_ADDRESS, VOXTREL_TEST_BARE_BUS_ADDRESS and VOXTREL_TEST_KEYRING_PASSWORD.

secret_root="$VOXTREL_TEST_RUNTIME/secret-service"
mkdir -p "$secret_root"/{home,config,data,run}
chmod 700 "$secret_root" "$secret_root/run"

# start_private_bus <name> <variable>: stores the bus address in the variable; registers the stop.
start_private_bus() {
    local info pid
    info=$(dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/quiet-session-bus.conf" \
        --address="unix:path=$secret_root/$1.socket" --fork --print-address=1 --print-pid=1)
    pid=$(sed -n 2p <<<"$info")
    cleanups+=("voxtrel_stop $pid")
    printf -v "$2" '%s' "$(sed -n 1p <<<"$info")"
}

start_private_bus session DBUS_SESSION_BUS_ADDRESS
start_private_bus bare VOXTREL_TEST_BARE_BUS_ADDRESS
VOXTREL_TEST_KEYRING_PASSWORD=$(head -c 18 /dev/urandom | base64)
export DBUS_SESSION_BUS_ADDRESS VOXTREL_TEST_BARE_BUS_ADDRESS VOXTREL_TEST_KEYRING_PASSWORD

# --unlock creates the login keyring with this password and makes it the default collection.
printf '%s' "$VOXTREL_TEST_KEYRING_PASSWORD" | env -i PATH="$PATH" \
    HOME="$secret_root/home" XDG_CONFIG_HOME="$secret_root/config" XDG_DATA_HOME="$secret_root/data" \
    XDG_RUNTIME_DIR="$secret_root/run" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$secret_root/keyring.log" 2>&1 &
cleanups+=("voxtrel_stop $!")

secret_service_ready() {
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q '/collection/'
}
for _ in $(seq 100); do
    secret_service_ready && break
    sleep 0.05
done
if ! secret_service_ready; then
    echo "The test Secret Service did not start:" >&2
    cat "$secret_root/keyring.log" >&2
    exit 1
fi
unset -f start_private_bus secret_service_ready

# shellcheck shell=bash
# A headless Wayland desktop: sway on wlroots' headless backend, with one virtual keyboard kept
# attached for the whole run (a keyboard that comes and goes with each injection loses the first
# key of each, and Qt takes its leaving as losing the focus). sway refuses to run as root, so
# under root (CI) it runs as a throw-away user; its clients run as that user too.
# Exports VOXTREL_TEST_WAYLAND_RUNTIME (the compositor's XDG_RUNTIME_DIR), VOXTREL_TEST_WAYLAND_DISPLAY
# (the socket's name there), VOXTREL_TEST_WAYLAND_USER (whom its clients run as) and
# VOXTREL_TEST_WAYLAND_SESSION (wayland-session here, which runs a client). WAYLAND_DISPLAY stays
# unset: only the Wayland tests use this desktop.

wayland_root="$VOXTREL_TEST_RUNTIME/wayland"
wayland_user=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
    wayland_user=voxtrel-wayland
    id "$wayland_user" >/dev/null 2>&1 || useradd -M -d /nonexistent -s /usr/sbin/nologin -U "$wayland_user"
fi
install -d -m 755 "$wayland_root"
install -d -m 700 -o "$wayland_user" -g "$(id -gn "$wayland_user")" "$wayland_root/xdg" "$wayland_root/home"
# The throw-away folder of all services is private to root; the user needs to pass through it.
chmod 711 "$VOXTREL_TEST_RUNTIME"
cat >"$wayland_root/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1280x800
CONF

VOXTREL_TEST_WAYLAND_RUNTIME="$wayland_root/xdg"
VOXTREL_TEST_WAYLAND_DISPLAY=wayland-1
VOXTREL_TEST_WAYLAND_USER=$wayland_user
VOXTREL_TEST_WAYLAND_SESSION="$(dirname "${BASH_SOURCE[0]}")/wayland-session"
export VOXTREL_TEST_WAYLAND_RUNTIME VOXTREL_TEST_WAYLAND_DISPLAY VOXTREL_TEST_WAYLAND_USER VOXTREL_TEST_WAYLAND_SESSION
voxtrel_wayland_run() { "$VOXTREL_TEST_WAYLAND_SESSION" "$@"; }

voxtrel_wayland_run WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$wayland_root/sway.conf" >"$wayland_root/sway.log" 2>&1 &
cleanups+=("voxtrel_stop $!")
for _ in $(seq 100); do
    [[ -S $wayland_root/xdg/wayland-1 ]] && compgen -G "$wayland_root/xdg/sway-ipc.*.sock" >/dev/null && break
    sleep 0.05
done
if ! voxtrel_wayland_run swaymsg -t get_version >/dev/null 2>&1; then
    echo "The test Wayland compositor did not start:" >&2
    cat "$wayland_root/sway.log" >&2
    exit 1
fi
voxtrel_wayland_run wtype -s 86400000 >"$wayland_root/keyboard.log" 2>&1 &
cleanups+=("voxtrel_stop $!")

unset -f voxtrel_wayland_run
unset wayland_user

# shellcheck shell=bash
# KDE Plasma's desktop portal on a headless KWin: xdg-desktop-portal with its KDE backend on a
# session bus of its own. It takes about 8 s to come up, so it starts only when the selected
# tests include one that needs it (named KdePortal…). /usr/bin/kwin_wayland carries a file
# capability that a sandbox's bounding set may lack, which makes its exec fail even for root;
# a plain copy has none. Runs as the calling user, root in CI (KWin allows it, unlike sway).
# Exports VOXTREL_TEST_KDE_BUS, the address of that bus, and VOXTREL_TEST_KDE_RUNTIME, the runtime
# folder that holds KWin's Wayland socket, wayland-kde.

# The selection read whole: grep -q would end ctest early, which pipefail counts as failing.
if [[ $(cd "$build" && ctest -N "$@" 2>/dev/null) == *KdePortal* ]]; then
    kde_root="$VOXTREL_TEST_RUNTIME/kde"
    install -d -m 700 "$kde_root/xdg" "$kde_root/home"
    VOXTREL_TEST_KDE_RUNTIME="$kde_root/xdg"
    export VOXTREL_TEST_KDE_RUNTIME
    cp /usr/bin/kwin_wayland "$kde_root/kwin_wayland"
    kde_bus=$(dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/quiet-session-bus.conf" --fork \
        --print-address=1 --print-pid=1 2>/dev/null)
    cleanups+=("voxtrel_stop $(sed -n 2p <<<"$kde_bus")")
    VOXTREL_TEST_KDE_BUS=$(head -n 1 <<<"$kde_bus")
    export VOXTREL_TEST_KDE_BUS
    # env execs the program, so `$!` after `env … &` is the program itself.
    kde_env=(PATH=/usr/bin:/bin HOME="$kde_root/home" XDG_RUNTIME_DIR="$kde_root/xdg"
        DBUS_SESSION_BUS_ADDRESS="$VOXTREL_TEST_KDE_BUS" XDG_CURRENT_DESKTOP=KDE)
    # The portal's RemoteDesktop types through KWin's fake input, which KWin otherwise grants
    # only to programs its desktop entries allow; the tests press the chord that way.
    env -i "${kde_env[@]}" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_COMPOSE=Q "$kde_root/kwin_wayland" --virtual \
        --width 1280 --height 800 --socket wayland-kde >"$kde_root/kwin.log" 2>&1 &
    cleanups+=("voxtrel_stop $!")
    for _ in $(seq 100); do
        [[ -S $kde_root/xdg/wayland-kde ]] && break
        sleep 0.1
    done
    # The backend first: the frontend looks for it when it starts.
    env -i "${kde_env[@]}" WAYLAND_DISPLAY=wayland-kde QT_QPA_PLATFORM=wayland \
        /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde >"$kde_root/portal-kde.log" 2>&1 &
    cleanups+=("voxtrel_stop $!")
    env -i "${kde_env[@]}" gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.kde || true
    env -i "${kde_env[@]}" /usr/libexec/xdg-desktop-portal >"$kde_root/portal.log" 2>&1 &
    cleanups+=("voxtrel_stop $!")
    if ! env -i "${kde_env[@]}" gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop; then
        echo "KDE's desktop portal did not start:" >&2
        cat "$kde_root/kwin.log" "$kde_root/portal-kde.log" "$kde_root/portal.log" >&2
        exit 1
    fi
    unset kde_bus kde_env
fi

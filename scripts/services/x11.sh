# shellcheck shell=bash
# A virtual X server (Xvfb, on the first free display number) with the openbox window manager for
# the shortcut and paste tests. openbox reads the minimal openbox-rc.xml beside this script: no key
# bindings, so the chords the tests grab and post reach the clients.
# Exports VOXTREL_TEST_DISPLAY only: DISPLAY stays as it was, so the other GUI tests keep running
# offscreen and only the X11 tests open this display (they share it under the ctest resource lock
# "x11-display").

x11_root="$VOXTREL_TEST_RUNTIME/x11"
mkdir -p "$x11_root/home"

# -displayfd picks a free display number and writes it once the server accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$x11_root/display" >"$x11_root/xvfb.log" 2>&1 &
x11_server=$!
cleanups+=("voxtrel_stop $x11_server")
for _ in $(seq 100); do
    [[ -s $x11_root/display ]] && break
    sleep 0.05
done
if [[ ! -s $x11_root/display ]]; then
    echo "The test X server did not start:" >&2
    cat "$x11_root/xvfb.log" >&2
    exit 1
fi
VOXTREL_TEST_DISPLAY=":$(head -n1 "$x11_root/display")"
export VOXTREL_TEST_DISPLAY
# Seen once: a client connecting right after the number was written was refused.
for _ in $(seq 100); do
    xprop -display "$VOXTREL_TEST_DISPLAY" -root >/dev/null 2>&1 && break
    sleep 0.05
done

env -i PATH="$PATH" HOME="$x11_root/home" DISPLAY="$VOXTREL_TEST_DISPLAY" \
    openbox --sm-disable --config-file "$(dirname "${BASH_SOURCE[0]}")/openbox-rc.xml" \
    >"$x11_root/openbox.log" 2>&1 &
cleanups+=("voxtrel_stop $!")

# openbox is ready once it names itself on the root window.
x11_wm_ready() {
    xprop -display "$VOXTREL_TEST_DISPLAY" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
for _ in $(seq 100); do
    x11_wm_ready && break
    sleep 0.05
done
if ! x11_wm_ready; then
    echo "The test window manager did not start on $VOXTREL_TEST_DISPLAY:" >&2
    cat "$x11_root/openbox.log" >&2
    # Seen twice, not understood: was the X server gone, or there but not taking clients?
    kill -0 "$x11_server" 2>/dev/null && echo "Xvfb is still running" >&2 || echo "Xvfb has ended" >&2
    cat "$x11_root/xvfb.log" >&2
    exit 1
fi
unset -f x11_wm_ready
unset x11_server

#!/usr/bin/env bash
# Builds the Debian package from this build folder, unpacks it into a temporary root, validates
# its desktop entry and AppStream metadata, and starts the unpacked binary under its own Xvfb
# until its window appears.
# Usage: package-test.sh <build folder> <application id>
set -euo pipefail
build=$1
app_id=$2
work=$(mktemp -d /tmp/voxtrel-package.XXXXXX)
pids=()
# Process groups: dbus-run-session leaves its bus daemon running when only it is ended.
process_groups=()
cleanup() {
    local pid group
    for group in "${process_groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
package=$(ls "$work"/out/*.deb)
echo "package: $(basename "$package")"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
# Computed from the binary: the Qt libraries it links must be there without being listed by hand.
for library in libqt6core6 libqt6widgets6 libqt6websockets6 libpulse0 libsecret-1-0 libsoxr0; do
    [[ $depends == *"$library"* ]] || fail "$library missing from Depends"
done

root=$work/root
dpkg-deb -x "$package" "$root"
for file in usr/bin/voxtrel usr/libexec/voxtrel/voxtrel-desktop "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
    [[ -f $root/$file ]] || fail "$file not in the package"
done
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "AppStream metadata"

version=$("$root/usr/bin/voxtrel" --version)
[[ $version == "Voxtrel "* ]] || fail "--version printed '$version'"
echo "version: $version"
# The desktop's key bindings and launchers reach the toggle through the entry's action and the option.
desktop_file="$root/usr/share/applications/$app_id.desktop"
grep -qx 'Actions=toggle-dictation;' "$desktop_file" && grep -qx 'Exec=voxtrel --toggle' "$desktop_file" \
    || fail "the desktop entry lacks the toggle-dictation action"
"$root/usr/bin/voxtrel" --help | grep -q -- '--toggle' || fail "--help does not list --toggle"
# The command answers the toggle without the toolkit: only the bus library among what it links.
if ldd "$root/usr/bin/voxtrel" | grep -q 'libQt6'; then
    fail "the voxtrel command links the toolkit"
fi

# The unpacked program, started as a user would, on a display and session bus of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 display <&3 || fail "Xvfb did not start"
export DISPLAY=:$display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# A bus that activates nothing: the desktop's default one would start a keyring daemon for the
# program's first look at its saved key, and that daemon would outlive the test.
setsid dbus-run-session --config-file="$(dirname "$0")/../../scripts/services/quiet-session-bus.conf" -- "$root/usr/bin/voxtrel" >"$work/voxtrel.log" 2>&1 &
session=$!
process_groups+=("$session")
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Voxtrel"'; then
        echo "window shown on :$display"
        exit 0
    fi
    kill -0 "$session" 2>/dev/null || { cat "$work/voxtrel.log"; fail "the program ended before showing its window"; }
    sleep 0.2
done
cat "$work/voxtrel.log"
fail "no window titled Voxtrel within 20 s"

#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
# Usage: scripts/install-deps.sh [run|test]
set -euo pipefail

build_packages=(build-essential cmake pkg-config ccache qt6-base-dev qt6-websockets-dev qt6-svg-dev
    libsoxr-dev libsecret-1-dev libdbus-1-dev libpulse-dev libxi-dev libxtst-dev libx11-dev libicu-dev
    libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-res0-dev libxcb-xkb-dev libwayland-dev libwayland-bin)
run_packages=(qt6-qpa-plugins qt6-wayland)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev pulseaudio pulseaudio-utils espeak-ng sox time
    xvfb openbox x11-xserver-utils x11-xkb-utils x11-utils xterm gnome-keyring dbus dbus-x11 openssl
    desktop-file-utils appstream dpkg-dev xdotool pipewire wireplumber pipewire-pulse keepassxc
    clang libclang-rt-14-dev sway wtype xwayland wl-clipboard gnome-settings-daemon-common gsettings-desktop-schemas
    kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 at-spi2-core foot jq xxd)
# bench/headline.sh saves a key in the keyring.
bench_packages=(libsecret-tools)

packages=("${build_packages[@]}")
case "${1:-run}" in
    run) packages+=("${run_packages[@]}") ;;
    test) packages+=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
    *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

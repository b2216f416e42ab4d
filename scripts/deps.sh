#!/usr/bin/env bash
# Installs the Debian packages that the purposes named on the command line
# need, when any of them is missing:
#   run      build the program and start it
#   package  make its Debian package and its Windows installer
#   test     build and run every test and benchmark; the suite makes both
#            packages, runs the Windows branches and closes the program on a
#            display of its own, so this takes in run and package, with
#            MinGW-w64 and Wine, Xvfb and a window manager besides
#   screenshot  what scripts/screenshot.sh needs besides run: a display of
#            its own, a window manager, a server, the pictures and the shot
set -euo pipefail

run=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
    libcurl4-openssl-dev ca-certificates
    qt6-translations-l10n fonts-dejavu-core fonts-wine
)
# CPack's Debian generator reads the installed files' types with file and
# their libraries with dpkg-shlibdeps; makensis makes the Windows installer.
package=(dpkg-dev file nsis)
screenshot=(xvfb x11-xkb-utils openbox xdotool imagemagick python3)
# The close during a fill is tried on a display of its own with a window
# manager, as a user closes the window.
display=(xvfb x11-xkb-utils x11-utils openbox xdotool wmctrl python3)
test=(
    "${run[@]}" "${package[@]}" "${display[@]}"
    libcpp-httplib-dev libssl-dev zlib1g-dev libbenchmark-dev desktop-file-utils
    g++-mingw-w64-x86-64 wine64
)

[[ $# -gt 0 ]] || { echo "usage: $0 run|package|test|screenshot..." >&2; exit 2; }
packages=()
for purpose in "$@"; do
    case $purpose in
    run) packages+=("${run[@]}") ;;
    package) packages+=("${run[@]}" "${package[@]}") ;;
    test) packages+=("${test[@]}") ;;
    screenshot) packages+=("${screenshot[@]}") ;;
    *) echo "$0: unknown purpose: $purpose (run, package, test or screenshot)" >&2; exit 2 ;;
    esac
done
# The purposes share packages; each is looked up once.
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

missing=()
for name in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$name")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

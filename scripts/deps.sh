#!/usr/bin/env bash
# Installs the Debian packages the program needs to build, run and be tested,
# when any of them is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
    libcurl4-openssl-dev libcpp-httplib-dev libssl-dev zlib1g-dev libbenchmark-dev
    qt6-translations-l10n
    fonts-dejavu-core fonts-wine ca-certificates dpkg-dev desktop-file-utils
    g++-mingw-w64-x86-64 wine64 nsis
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

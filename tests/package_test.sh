#!/bin/sh
# Makes the Debian package of a build with CPack and checks, with dpkg-deb,
# that it depends on what the program needs and holds every file of ours.
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
deb=$(ls "$out"/kestravo-albums_*_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6webenginewidgets6 libqt6webenginecore6-bin libcurl4 \
    fonts-wine qt6-translations-l10n; do
    echo "$depends" | grep -q "\b$needed\b" || { echo "Depends lacks $needed"; exit 1; }
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/kestravo-albums ./usr/lib/kestravo-albums/kestravo-albums \
    ./usr/lib/kestravo-albums/script.txt ./usr/lib/kestravo-albums/params.ini \
    ./usr/share/applications/kestravo-albums.desktop; do
    echo "$files" | grep -qx "$file" || { echo "missing: $file"; exit 1; }
done
# The settings that ship turn https and today's redirects on.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/kestravo-albums/params.ini | grep -qx 'https=1' || {
    echo "params.ini does not turn https on"
    exit 1
}
for size in 16 24 32 48 64 128 256; do
    icon=./usr/share/icons/hicolor/${size}x${size}/apps/kestravo-albums.png
    echo "$files" | grep -qx "$icon" || { echo "missing: $icon"; exit 1; }
done
# Nothing of ours outside these places.
stray=$(echo "$files" | grep -v -e '/$' -e '^./usr/bin/kestravo-albums$' \
    -e '^./usr/lib/kestravo-albums/' -e '^./usr/share/applications/kestravo-albums.desktop$' \
    -e '^./usr/share/icons/hicolor/.*/apps/kestravo-albums.png$' || true)
[ -z "$stray" ] || { echo "unexpected files: $stray"; exit 1; }
echo "size: $(stat -c %s "$deb") bytes"

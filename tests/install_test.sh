#!/bin/sh
# Installs the build into a fresh prefix and starts the installed launcher
# from another folder: the program must start and run from its own folder.
set -eu
build=$1
libdir=lib
prefix=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/$libdir/kestravo-albums/kestravo-albums"
for file in bin/kestravo-albums "$libdir/kestravo-albums/kestravo-albums" \
    "$libdir/kestravo-albums/script.txt" "$libdir/kestravo-albums/params.ini" \
    share/applications/kestravo-albums.desktop; do
    [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kestravo-albums.png"
    [ -f "$icon" ] || { echo "missing icon: $icon"; exit 1; }
done
# The settings that ship turn https and today's redirects on.
grep -qx 'https=1' "$prefix/$libdir/kestravo-albums/params.ini" || {
    echo "params.ini does not turn https on"
    exit 1
}
grep -q '^Exec=kestravo-albums$' "$prefix/share/applications/kestravo-albums.desktop"
grep -q '^Icon=kestravo-albums$' "$prefix/share/applications/kestravo-albums.desktop"
# The menu entry validates without an error, a warning or a hint.
hints=$(desktop-file-validate "$prefix/share/applications/kestravo-albums.desktop" 2>&1) || true
[ -z "$hints" ] || { echo "desktop-file-validate: $hints"; exit 1; }

cd /
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
QT_QPA_PLATFORM=offscreen PATH="$prefix/bin:$PATH" kestravo-albums >/dev/null 2>&1 &
pid=$!
sleep 4
kill -0 "$pid" || { echo "the installed program did not keep running"; exit 1; }
[ "$(readlink -f /proc/$pid/exe)" = "$(readlink -f "$program")" ] || {
    echo "the launcher did not start the installed program"
    exit 1
}
echo "installed program runs from $(dirname "$program")"

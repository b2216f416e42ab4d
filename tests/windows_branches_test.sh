#!/bin/sh
# Builds the program of tests/windows_branches.cpp over the Qt-free adapters
# for 64-bit Windows with MinGW-w64 and runs it under Wine, so that their
# Windows branches are checked at work, not only for syntax and types.
# Arguments: the program's source, then the adapters' sources (their headers
# beside them). Exit code 77 (skipped) where MinGW-w64 is missing or Wine
# cannot start.
set -eu
compiler=x86_64-w64-mingw32-g++
if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "skipped: $compiler is not installed (Debian: g++-mingw-w64-x86-64)"
    exit 77
fi
# Debian's wine64 keeps its loader out of PATH; the wine package adds one.
wine=
for candidate in wine wine64 /usr/lib/wine/wine64; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine=$(command -v "$candidate")
        break
    fi
done
if [ -z "$wine" ]; then
    echo "skipped: Wine is not installed (Debian: wine64)"
    exit 77
fi

out=$(mktemp -d)
# A prefix of the run's own, its server ended with it.
export WINEPREFIX="$out/prefix" WINEDEBUG=-all
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo "$wineserver")
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$out"' EXIT

program=$1
shift
include=$(dirname "$1")
# Static, so that Wine needs none of MinGW's libraries.
"$compiler" -std=c++17 -Wall -Wextra -Wshadow -Werror -O1 -static -I"$include" \
    "$program" "$@" -lws2_32 -lpsapi -o "$out/windows_branches.exe"
echo "built for Windows with MinGW-w64: $(basename "$program") and $# adapters"

if ! "$wine" wineboot --init >"$out/wineboot.log" 2>&1; then
    cat "$out/wineboot.log"
    echo "skipped: Wine cannot start here ($wine)"
    exit 77
fi
echo "running under $("$wine" --version 2>/dev/null || echo Wine)"
"$wine" "$out/windows_branches.exe"

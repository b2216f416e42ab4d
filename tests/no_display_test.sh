#!/bin/sh
# Started where there is no display, the program says so in Russian and in
# English and ends with exit code 1, without Qt's abort.
set -u
program=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT

check() {
    what=$1
    shift
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" "$program" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 1 ]; then
        echo "$what: exit code $code, not 1"
        cat "$out"
        exit 1
    fi
    grep -q "нет графического дисплея" "$out" && grep -q "no graphical display" "$out" || {
        echo "$what: no explanation"
        cat "$out"
        exit 1
    }
    echo "$what: $(head -n 2 "$out" | tr '\n' ' ')"
}

check "no DISPLAY" env -u DISPLAY
check "a DISPLAY nobody serves" env DISPLAY=:93

#!/bin/sh
# Closes the main window while the first "Собрать" or "Просмотреть" of a run
# waits for the browser, on a real X server (Xvfb) with a window manager
# (openbox), as a user's close box does: the program must end with code 0,
# open no other window, and keep its main window's X window throughout.
#
#   scripts/close_during_fill.sh build/kestravo-albums [seconds...]
#
# Each run imports a page of 40 000 links from a server on loopback, presses
# the button, and closes the main window the given seconds later (by default
# 0.05, 0.1, 0.3, 0.5, 1 and 2) as its close box does: wmctrl asks openbox to
# close that window, and openbox sends it WM_DELETE_WINDOW. (A key such as
# Alt+F4 would go to whichever window has the focus, and a code window that
# opens just then takes it.) A fill that ends before its close comes is no
# failure, but for each button at least one close must end a fill.
# Needs Xvfb, openbox, xdotool, wmctrl, xwininfo and python3; exits 77 when
# one is missing.
set -u

program=$(realpath "$1")
shift
delays=${*:-0.05 0.1 0.3 0.5 1 2}
for tool in Xvfb openbox xdotool wmctrl xwininfo python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: skipped"; exit 77; }
done
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

work=$(mktemp -d)
pids=
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display of our own: the first free number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
export DISPLAY=":$display"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids="$pids $!"
sleep 1

# The gallery page: 40 000 links between the default markers.
python3 - "$work/page.html" <<'EOF'
import sys
with open(sys.argv[1], "w") as page:
    page.write("<html><body>\n")
    for i in range(40000):
        page.write('<a Url="/albums/osen/IMG_%06d.jpg">%d</a>\n' % (i, i))
    page.write("</body></html>\n")
EOF
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work" && exec python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1) &
pids="$pids $!"
sleep 0.5

title='Генератор альбомов KESTRAVO'
failed=0

# Prints the X window ids of the program's windows that are mapped.
program_windows() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort
}

for button in assemble preview; do
    closed_during=0
    for delay in $delays; do
        "$program" >"$work/out.txt" 2>&1 &
        pid=$!
        window=
        for _ in $(seq 100); do
            window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
            [ -n "$window" ] && break
            sleep 0.1
        done
        if [ -z "$window" ]; then
            echo "$button $delay s: the main window never showed"
            kill "$pid"; failed=1; continue
        fi
        sleep 1
        # The address field stands below the menu bar, across the window;
        # Enter in it runs "Выполнить".
        xdotool windowactivate --sync "$window" >/dev/null 2>&1
        xdotool mousemove --window "$window" 260 47 click 1
        xdotool type --delay 5 "http://127.0.0.1:$port/page.html"
        xdotool key Return
        sleep 4
        # The buttons stand at the window's bottom right.
        geometry=$(xdotool getwindowgeometry --shell "$window")
        width=$(echo "$geometry" | sed -n 's/^WIDTH=//p')
        height=$(echo "$geometry" | sed -n 's/^HEIGHT=//p')
        if [ "$button" = assemble ]; then x=$((width - 46)); else x=$((width - 127)); fi
        y=$((height - 22))
        before=$(program_windows "$pid")
        xdotool mousemove --window "$window" "$x" "$y" click 1
        sleep "$delay"
        during=$(program_windows "$pid")
        if ! echo "$during" | grep -qx "$window"; then
            echo "$button, $delay s: the main window's X window $window has gone: [$during]"
            kill "$pid"; wait "$pid" 2>/dev/null
            failed=1; continue
        fi
        if [ "$during" != "$before" ]; then
            # The fill has ended already and its window is open: this delay
            # closes nothing during the fill.
            echo "$button, $delay s: the fill had ended before the close"
            kill "$pid"; wait "$pid" 2>/dev/null
            continue
        fi
        wmctrl -i -c "$window"
        code=
        for _ in $(seq 200); do
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid"; code=$?; break
            fi
            after=$(program_windows "$pid")
            [ -n "$after" ] && [ "$after" != "$window" ] && during="$during $after"
            sleep 0.1
        done
        verdict=ok
        if [ -z "$code" ] && [ "$during" != "$before" ]; then
            # The fill ended as the close was sent, and its window, on top,
            # took the close: this delay closes nothing during the fill.
            echo "$button, $delay s: the fill ended as the window was closed"
            kill "$pid"; wait "$pid" 2>/dev/null
            continue
        elif [ -z "$code" ]; then
            verdict="still running 20 s after the close"
            kill "$pid"; wait "$pid" 2>/dev/null
        elif [ "$code" != 0 ]; then
            verdict="ended with code $code"
        elif [ "$during" != "$before" ]; then
            verdict="windows changed: before the close [$before], after it [$during]"
        fi
        echo "$button, closed $delay s in: $verdict"
        if [ "$verdict" = ok ]; then
            closed_during=$((closed_during + 1))
        else
            failed=1
        fi
    done
    # A close that the program loses, or holds off until the fill has ended,
    # looks from here like a fill that ended just before it: at least one
    # close must have come during the fill and ended the program.
    if [ "$closed_during" = 0 ]; then
        echo "$button: no close ended the program during the fill"
        failed=1
    fi
done
exit $failed

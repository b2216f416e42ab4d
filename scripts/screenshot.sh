#!/usr/bin/env bash
# Makes docs/main-window.png, the README's picture of the main window, from
# the real window: a gallery page with Russian captions and a few JPEGs made
# here is served on 127.0.0.1, the program (build/kestravo-albums, built as
# scripts/run.sh builds it when it is missing) runs on a display of its own
# (Xvfb, with openbox for the frame) with a params.ini whose portal is that
# server, and xdotool does what a user does: types the address, presses
# Enter, double-clicks a picture's link, answers the box, types an
# announcement. Run it again after a change of the window.
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/main-window.png}")
scripts/deps.sh run screenshot
[[ -x build/kestravo-albums ]] ||
    scripts/build.sh build -DALBUM_BUILD_TESTS=OFF -DALBUM_BUILD_BENCH=OFF

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The gallery: five pictures drawn by ImageMagick, their links between the
# default markers (Url=" and "), relative to the portal as on the portal's
# own pages.
site=$work/site
mkdir -p "$site/foto"
pictures=(
    "zakat.jpg|Закат над Волгой|gradient:#ffb347-#6a3093|fill #ffe27a circle 320,300 320,230"
    "les.jpg|Сосновый бор|gradient:#a8e063-#1e5128|fill #2d3a1f polygon 120,480 220,120 320,480 fill #35482a polygon 300,480 420,60 540,480"
    "more.jpg|Утро на Балтике|gradient:#89f7fe-#1f4e79|fill #f5f0d6 rectangle 0,380 640,480"
    "gory.jpg|Хибины в марте|gradient:#e0eafc-#7f8fa6|fill #ffffff polygon 0,480 200,150 360,480 fill #dfe6ee polygon 260,480 470,90 640,480"
    "kreml.jpg|Кремль зимой|gradient:#d7e1ec-#a4b0be|fill #b33939 rectangle 200,220 440,480 fill #b33939 polygon 180,220 320,90 460,220"
)
{
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Фотогалерея: Россия</title></head>\n'
    printf '<body><h1>Фотогалерея «Россия в четыре сезона»</h1>\n'
    for picture in "${pictures[@]}"; do
        IFS='|' read -r file caption gradient drawing <<<"$picture"
        convert -size 640x480 "$gradient" -draw "$drawing" -quality 85 "$site/foto/$file"
        printf '<div class="photo"><img Url="/foto/%s" alt="%s"><p>%s</p></div>\n' \
            "$file" "$caption" "$caption"
    done
    printf '</body></html>\n'
} >"$site/gallery.html"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$work/server.log" 2>&1 &
pids+=($!)
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log")
    [[ -n $port ]] && break
    sleep 0.1
done
[[ -n $port ]] || { cat "$work/server.log"; exit 1; }
address="http://127.0.0.1:$port/gallery.html"

# The program reads params.ini from its own folder: a copy of it gets the
# shipped one, which ends in its one section, with this server as the portal.
program=$work/program
mkdir -p "$program"
cp build/kestravo-albums app/script.txt app/params.ini "$program/"
printf '\nportal=http://127.0.0.1:%s\n' "$port" >>"$program/params.ini"

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 800x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" display || { cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$display
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
# The browser engine's sandbox cannot run as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
"$program/kestravo-albums" >"$work/program.log" 2>&1 &
pids+=($!)

title='^Генератор альбомов KESTRAVO$'
timeout 60 xdotool search --sync --onlyvisible --name "$title" >/dev/null
# Lets the window settle: the engine starts once it has painted.
sleep 2
window=$(xdotool search --onlyvisible --name "$title" | tail -n 1)
# Places in the window, from its top-left corner (the layout's sizes).
click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; }
grabbed() { grep -c "GET $1" "$work/server.log" || true; }

click 200 50 # the address field
xdotool type --delay 20 "$address"
xdotool key Return
for _ in $(seq 100); do [[ $(grabbed /gallery.html) -ge 1 ]] && break; sleep 0.1; done
sleep 1

# A double-click on the first link views its picture; its box names the
# address and is answered with Enter.
xdotool mousemove --window "$window" 100 70 click --repeat 2 --delay 80 1
for _ in $(seq 100); do [[ $(grabbed /foto/zakat.jpg) -ge 1 ]] && break; sleep 0.1; done
sleep 1
xdotool key Return
sleep 0.5

# The announcement, replacing the editor's first line. It is typed on a
# Russian keyboard layout: xdotool types a letter missing from the layout by
# mapping it to a spare key for a moment, and letters typed that way get lost.
click 200 360
xdotool key ctrl+a
setxkbmap ru
xdotool type --delay 40 'Фотогалерея "Россия в четыре сезона": пять снимков из поездок этого года.'
setxkbmap us
sleep 1

mkdir -p "$(dirname "$out")"
# With the frame the window manager draws around it.
import -window "$window" -frame "$out"
echo "$out: $(identify -format '%w x %h' "$out")"

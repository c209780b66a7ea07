#!/usr/bin/env bash
# Once, by hand, not in CI: Kdenlive and Shotcut (Debian's, installed with apt
# for this) started under Xvfb with the build tree's frei0r effect and our
# descriptions of it; the effect searched for in each editor's list and added
# to a clip, and screenshots of each list and of the effect's controls written
# to OUT (default /tmp/shadelift-editors).
# Shotcut reads filters only from its own data folder, so the filter folder is
# copied into /usr/share/shotcut/qml/filters for the run and removed after (root).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-/tmp/shadelift-editors}
shotcut_filter=/usr/share/shotcut/qml/filters/shadelift
[[ -e $shotcut_filter ]] && { echo "prove-editors: $shotcut_filter exists already" >&2; exit 1; }

work=$(mktemp -d)
display=:57
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$shotcut_filter"
}
trap cleanup EXIT
mkdir -p "$out" "$work/home" "$work/share/kdenlive/effects" -m 700 "$work/run"
cp "$repo/plugin/frei0r/editors/kdenlive/frei0r_shadelift.xml" "$work/share/kdenlive/effects/"
cp -r "$repo/plugin/frei0r/editors/shotcut/shadelift" "$shotcut_filter"

Xvfb "$display" -screen 0 1600x1000x24 >"$work/xvfb.log" 2>&1 & pids+=($!)
sleep 2
# The editors see an empty home, our Kdenlive description and the build tree's effect.
run() {
  env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/share" DISPLAY="$display" \
    FREI0R_PATH="$repo/build/deploy/frei0r-1" "$@" >"$work/editor.log" 2>&1 &
  pids+=($!)
}
# Keys one at a time: the editors under Xvfb drop keys typed faster.
slowly() { for ((i = 0; i < ${#1}; i++)); do DISPLAY=$display xdotool key "${1:i:1}"; sleep 0.7; done; }
click() { DISPLAY=$display xdotool mousemove "$1" "$2" click 1; sleep "${3:-2}"; }
shot() { DISPLAY=$display import -window root "$out/$1"; echo "prove-editors: $out/$1"; }

# Kdenlive with a portrait clip in its bin (its own size, so Kdenlive offers a
# profile for it): the clip onto track V1 and selected, the Effects tab, its
# search field, "shadelift", the effect added to the clip by a double click;
# then the clip's effect settings as our description names them, and the list
# of Portrait Scale opened.
ffmpeg -v error -loop 1 -i /usr/lib/python3/dist-packages/skimage/data/astronaut.png -t 4 -r 25 \
  -vf scale=512:512,format=yuv420p -c:v libx264 "$work/portrait.mp4"
run dbus-run-session -- kdenlive -i "$work/portrait.mp4"
sleep 45
click 737 403 3
DISPLAY=$display xdotool mousemove 61 115 sleep 0.5 mousedown 1
for point in "80 150" "120 300" "200 500" "260 680" "290 703"; do
  DISPLAY=$display xdotool mousemove $point
  sleep 0.4
done
DISPLAY=$display xdotool mouseup 1
sleep 3
click 313 703
click 195 466
click 207 76 1
slowly shadelift
sleep 3
shot kdenlive-effect-list.png
DISPLAY=$display xdotool mousemove 86 116 click --repeat 2 --delay 120 1
sleep 4
shot kdenlive-effect-settings.png
click 1233 554
shot kdenlive-portrait-scale-list.png
DISPLAY=$display xdotool key Escape
pkill -P "${pids[-1]}" || true  # kdenlive and its session bus, then dbus-run-session
sleep 3

# Shotcut with the astronaut photograph open: Filters, +, "shade", then the filter added.
run shotcut /usr/lib/python3/dist-packages/skimage/data/astronaut.png
sleep 30
click 103 397
click 21 368
click 288 148 1
slowly shade
sleep 3
shot shotcut-filter-list.png
click 86 206 6
shot shotcut-filter-controls.png

#!/usr/bin/env bash
# Once, by hand, not in CI: Kdenlive and Shotcut (Debian's, installed with apt
# for this) started under Xvfb with the build tree's frei0r effect and our
# descriptions of it; the effect searched for in each editor's list, and a
# screenshot of each list written to OUT (default /tmp/shadelift-editors).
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

# Kdenlive: the Effects tab, its search field, "shadelift".
run dbus-run-session -- kdenlive
sleep 40
click 195 466
click 200 77 1
slowly shadelift
sleep 3
shot kdenlive-effect-list.png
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

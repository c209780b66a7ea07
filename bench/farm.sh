#!/usr/bin/env bash
# shadelift-farm against one run: a 1080p H.264 clip of SECONDS_OF_CLIP
# (default 20) at 25 frames a second, with sound, retouched
#   by one run       shadelift CLIP OUT;
#   by the farm      shadelift-farm CLIP OUT --workers 2 [--range-frames RANGE_FRAMES]
#                    (default: the farm's own ranges), a LocalCluster of two
#                    single-threaded workers on this machine, each on its own core,
# one after the other in one sitting. Prints the wall seconds of each, their
# ratio, each range's seconds as the farm reports it, whether both outputs
# have the same frame count and timestamps, and the machine's load (it is
# shared). Not a test: it fails only when something cannot run.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
seconds=${SECONDS_OF_CLIP:-20}
ranges=(${RANGE_FRAMES:+--range-frames "$RANGE_FRAMES"})

cmake --build "$build" -j2 --target shadelift >/dev/null
deploy=$build/deploy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TEMP=$work XDG_CONFIG_HOME=$work/config

photo=$(dpkg -L python3-skimage | grep '/astronaut\.png$')
# The portrait drifting slowly across the frame, so that every frame differs.
ffmpeg -v error -loop 1 -framerate 25 -t "$seconds" -i "$photo" -f lavfi -i "sine=duration=$seconds" \
  -vf "scale=1080:1080,pad=2040:1080:480:0:color=0x303840,crop=1920:1080:'mod(20*t,120)':0" -c:v libx264 \
  -pix_fmt yuv420p clip.mp4

# wall COMMAND...: the wall seconds of COMMAND, which must succeed; its error stream goes to errors.log.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>errors.log || { cat errors.log >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

times() { ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$1" | sort -n | md5sum; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
one=$(wall "$deploy/shadelift" clip.mp4 one.mp4 --quiet)
printf '%-44s %6.1f s\n' "one shadelift run" "$one"
farm=$(wall "$deploy/shadelift-farm" clip.mp4 farm.mp4 --workers 2 "${ranges[@]}")
printf '%-44s %6.1f s (%.2f times one run)\n' "shadelift-farm, 2 workers" "$farm" \
  "$(echo "$farm / $one" | bc -l)"
sed -n 's/^shadelift-farm: /  /p' errors.log
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$(times one.mp4)" = "$(times farm.mp4)" ] && echo "same frame count and timestamps" ||
  echo "the frame counts or timestamps differ"

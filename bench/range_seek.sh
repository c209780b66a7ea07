#!/usr/bin/env bash
# A range late in a long clip: a 60 s 1080p H.264 clip (25 frames a second, a
# key frame every 10 s), its first and its last 10 frames through
#   shadelift --frames FIRST:10 --no-audio
# also of the same clip as MPEG-TS (stream copy), where ffmpeg's seek lands
# elsewhere; for what the decoder alone does, ffmpeg decoding the last 10 frames
#   counted from the start   (trim=start_frame, as a range was read before)
#   after a seek             (-ss halfway to the frame before, as it is read now);
# and ffmpeg reading one packet after that seek, which the command does first
# to see where the seek lands.
# Prints the wall seconds of each, the median of RUNS runs (default 3), and
# the machine's load. Not a test: it fails only when something cannot run.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
runs=${RUNS:-3}

cmake --build "$build" -j2 --target shadelift >/dev/null
shadelift=$build/deploy/shadelift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TEMP=$work

ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 -c:v libx264 -preset veryfast -g 250 \
  -pix_fmt yuv420p clip.mp4
ffmpeg -v error -i clip.mp4 -c copy -f mpegts clip.ts
last=1490

# median COMMAND...: the median wall seconds of RUNS runs of COMMAND, which must succeed.
median() {
  local times=() start end
  for ((run = 0; run < runs; ++run)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>>errors.log || { cat errors.log >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

decode=(-map 0:v -fps_mode passthrough -frames:v 10 -f rawvideo -pix_fmt rgba64le -y /dev/null)
seek=$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 clip.mp4 | sort -n |
  sed -n "$last,$((last + 1))p" | paste -sd' ' | awk '{printf "%.6f", ($1 + $2) / 2}')

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %6.1f s\n' "shadelift, frames 0 to 9" \
  "$(median "$shadelift" clip.mp4 first.mp4 --frames 0:10 --no-audio --quiet --overwrite)"
printf '%-44s %6.1f s\n' "shadelift, frames $last to $((last + 9))" \
  "$(median "$shadelift" clip.mp4 last.mp4 --frames $last:10 --no-audio --quiet --overwrite)"
printf '%-44s %6.1f s\n' "shadelift, MPEG-TS, frames $last to $((last + 9))" \
  "$(median "$shadelift" clip.ts last.mp4 --frames $last:10 --no-audio --quiet --overwrite)"
printf '%-44s %6.1f s\n' "ffmpeg, the last 10 counted from the start" \
  "$(median ffmpeg -v error -i clip.mp4 -vf trim=start_frame=$last "${decode[@]}")"
printf '%-44s %6.1f s\n' "ffmpeg, the last 10 after a seek" \
  "$(median ffmpeg -v error -seek_timestamp 1 -ss "$seek" -i clip.mp4 "${decode[@]}")"
printf '%-44s %6.1f s\n' "ffmpeg, one packet after the seek" \
  "$(median ffmpeg -v error -seek_timestamp 1 -ss "$seek" -copyts -i clip.mp4 -map 0:v -c copy -copypriorss 1 \
    -frames:v 1 -f framecrc -y /dev/null)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Runs the README's quick start as written, with the shadelift, shadelift-farm
# and frei0r effect that the PATH and the hosts find (the installed package in
# scripts/package-check.sh), in a fresh folder holding the inputs it names: a
# photograph, a folder of photographs and a short clip with sound, made from
# the astronaut photograph. Every line must succeed and write what it says; the
# clips keep the input's frames, sound, size and pixel format.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "quick-start-check: $*" >&2; exit 1; }

# The first code block under "## Quick start", exactly as the reader sees it.
commands=$(awk '/^## /{ if (inside) exit; inside = ($0 == "## Quick start"); next }
  inside && /^```/{ if (block) exit; block = 1; next }
  block' "$repo/README.md")
[[ -n $commands ]] || fail "README.md has no code block under \"## Quick start\""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
photo=$(dpkg -L python3-skimage | grep '/astronaut\.png$')
ffmpeg -v error -i "$photo" -vf scale=256:256 portrait.jpg
mkdir shoot
ffmpeg -v error -i "$photo" -vf scale=256:256,hflip shoot/mirrored.jpg
ffmpeg -v error -i "$photo" -vf scale=320:240 shoot/wide.png
ffmpeg -v error -loop 1 -i "$photo" -f lavfi -i sine=frequency=220:duration=1 -frames:v 12 -r 25 \
  -vf scale=256:256 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest interview.mov

printf '%s\n' "$commands" >quick-start.sh
# ffmpeg reads keys from its standard input; the commands' chatter is shown
# only when a command fails.
if ! PS4='+ ' bash -xeuo pipefail quick-start.sh </dev/null >quick-start.log 2>&1; then
  cat quick-start.log >&2
  fail "a command of the quick start failed"
fi

frames() { ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
audio() { ffprobe -v error -select_streams a -show_entries stream=codec_type -of csv=p=0 "$1"; }
picture() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt -of csv=p=0 "$1"; }
for image in retouched.jpg compare.png retouched/mirrored.jpg retouched/wide.png; do
  [[ -s $image ]] || fail "the quick start wrote no $image"
done
for clip in retouched.mov retouched-ffmpeg.mov retouched-farm.mov; do
  [[ -s $clip ]] || fail "the quick start wrote no $clip"
  [[ $(frames "$clip") == 12 ]] || fail "$clip holds $(frames "$clip") frames, not the clip's 12"
  [[ $(audio "$clip") == audio ]] || fail "$clip lost the clip's sound"
  # The clip's size, in the 4:2:0 that every player and phone takes.
  [[ $(picture "$clip") == "$(picture interview.mov)" ]] ||
    fail "$clip is $(picture "$clip") (width, height, pixels), not the clip's $(picture interview.mov)"
done
echo "quick-start-check: the README's quick start runs as written"

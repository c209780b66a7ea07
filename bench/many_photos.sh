#!/usr/bin/env bash
# Many photographs at once: 20 portraits of 1920 x 1080 as JPEG files, made
# from the public-domain astronaut photograph of Debian's python3-skimage, each
# of another hue, retouched
#   in one call       shadelift *.jpg -o FOLDER: one start of the plug-in;
#   in 20 calls       shadelift IN OUT for each file;
#   by G'MIC          Debian's gmic smoothing the skin of each file
#                     (fx_smooth_skin, as bench/compare.sh runs it).
# Prints the wall seconds of each in all and per photograph, the median of
# RUNS runs (default 3). Not a test: it fails only when something cannot run.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
runs=${RUNS:-3}
count=20

"$repo/scripts/setup.sh" --bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target shadelift >/dev/null

shadelift=$build/deploy/shadelift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The programs' settings and temporary files stay in the bench's own folder.
export TEMP=$work XDG_CONFIG_HOME=$work/config

photo=$(dpkg -L python3-skimage | grep '/astronaut\.png$')
mkdir photos
for ((i = 1; i <= count; ++i)); do
  ffmpeg -v error -i "$photo" -vf "scale=1080:1080,pad=1920:1080:420:0:color=0x303840,hue=h=$((i * 3 - 30))" \
    -q:v 2 "photos/portrait$(printf %02d "$i").jpg"
done

# seconds COMMAND...: the wall seconds of COMMAND, which must succeed.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>>errors.log || { cat errors.log >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
one_call() { rm -rf out && "$shadelift" photos/*.jpg -o out --quiet; }
single_calls() {
  rm -rf out && mkdir out
  for p in photos/*.jpg; do "$shadelift" "$p" "out/${p##*/}" --quiet || return; done
}
gmic_each() {
  rm -rf out && mkdir out
  for p in photos/*.jpg; do
    gmic -v -1 -input "$p" fx_smooth_skin 2,0.5,1,1,1,50,50,5,2,0.2,3,1,0.05,5 -output "out/${p##*/}" || return
  done
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '%d portraits of 1920 x 1080, JPEG; median of %d runs\n' "$count" "$runs"
printf '%-28s %10s %12s\n' "" "seconds" "per photo"
for job in "one_call:shadelift, one call" "single_calls:shadelift, $count calls" "gmic_each:G'MIC, $count calls"; do
  total=$(for ((r = 0; r < runs; ++r)); do seconds "${job%%:*}"; done | median)
  printf '%-28s %10.2f %12.3f\n' "${job#*:}" "$total" "$(echo "$total / $count" | bc -l)"
done

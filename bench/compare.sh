#!/usr/bin/env bash
# The whole job against what it cannot go below and against another tool, in
# one table: shadelift on 1080p and 4K videos and PNG photographs, made from
# the public-domain astronaut photograph of Debian's python3-skimage, against
#   ffmpeg alone      decoding the same clip to 16-bit RGBA and encoding it
#                     again with the same encoder and quality; then the same
#                     with glibc tuned as shadelift tunes it for its own
#                     ffmpeg processes (huge pages, one arena);
#   network alone     the frame's network runs, timed on one 1152 x 1152 tile
#                     by build/deploy/engine_process_bench;
#   G'MIC             Debian's gmic smoothing the skin of the same file
#                     (fx_smooth_skin), as a whole process.
# Every figure is the median of RUNS runs (default 3), all taken in this one
# run of the script, so that the ratios share the machine's load. Then the
# engine's parts from engine_process_bench, as ratios to the network runs and
# to a plain copy, and the peak memory of a clip and of one twice as long.
# Not a test: it prints figures and fails only when something cannot run.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
runs=${RUNS:-3}

"$repo/scripts/setup.sh" --bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target shadelift engine_process_bench >/dev/null

shadelift=$build/deploy/shadelift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- the files -------------------------------------------------------------
photo=$(dpkg -L python3-skimage | grep '/astronaut\.png$')
# The portrait in the middle of a wide frame, as a camera frames an interview.
ffmpeg -v error -i "$photo" -vf "scale=1080:1080,pad=1920:1080:420:0:color=0x303840" p1080.png
ffmpeg -v error -i "$photo" -vf "scale=2160:2160:flags=bicubic,pad=3840:2160:840:0:color=0x303840" p4k.png
# clip NAME PICTURE FRAMES [still]: a slow zoom changes every frame; a still
# clip, coded losslessly, decodes to the same frame every time.
clip() {
  if [[ ${4-} == still ]]; then
    ffmpeg -v error -loop 1 -i "$2" -frames:v "$3" -r 24 -c:v libx264 -qp 0 -pix_fmt yuv420p "$1"
  else
    local size
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$2")
    ffmpeg -v error -loop 1 -i "$2" -frames:v "$3" \
      -vf "zoompan=z='1+0.002*on':d=$3:x='iw/2-iw/zoom/2':y='ih/3-ih/zoom/3':s=$size:fps=24" \
      -c:v libx264 -crf 16 -pix_fmt yuv420p "$1"
  fi
}
clip v1080.mp4 p1080.png 24
clip v1080-long.mp4 p1080.png 48
clip still1080.mp4 p1080.png 24 still
# Four times as long: what start-up adds to each frame shrinks fourfold.
clip still1080-long.mp4 p1080.png 96 still
clip v4k.mp4 p4k.png 6

# --- timing ----------------------------------------------------------------
# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# timed NAME COMMAND...: appends the wall seconds to NAME.s.
timed() {
  local name=$1
  shift
  /usr/bin/time -o time.out -f "%e" "$@" >/dev/null 2>>errors.log || {
    cat errors.log >&2
    exit 1
  }
  cat time.out >>"$name.s"
}
# peak_mb CLIP: the peak memory of shadelift's own process (its ffmpeg children
# apart) on CLIP, read from the kernel's high-water mark while it runs.
peak_mb() {
  "$shadelift" "$1" out.mp4 --quiet --overwrite 2>>errors.log &
  local pid=$! kb=0 now
  while now=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [[ -n $now ]]; do
    kb=$now
    sleep 0.2
  done
  wait "$pid"
  echo $((kb / 1024))
}
# ffmpeg's own transcode: decode to 16-bit RGBA, encode as shadelift does.
transcode() {
  local size rate
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$1")
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$1")
  ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgba64le pipe:1 |
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba64le -video_size "$size" -framerate "$rate" -i pipe:0 \
      -c:v libx264 -crf 16 -preset medium -pix_fmt yuv420p "$2"
}
export -f transcode
gmic_smooth() { gmic -v -1 -input "$1" fx_smooth_skin 2,0.5,1,1,1,50,50,5,2,0.2,3,1,0.05,5 -output "$2"; }
export -f gmic_smooth

echo "measuring, $runs runs of each (a few minutes)..." >&2
for ((run = 1; run <= runs; run++)); do
  for v in v1080 v1080-long still1080 still1080-long v4k; do
    timed "$v.ours" "$shadelift" "$v.mp4" out.mp4 --quiet --overwrite
    timed "$v.ffmpeg" bash -c 'transcode "$0" out.mp4' "$v.mp4"
    timed "$v.ffmpeg-tuned" env GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1 bash -c 'transcode "$0" out.mp4' "$v.mp4"
  done
  for p in p1080 p4k; do
    timed "$p.ours" "$shadelift" "$p.png" out.png --quiet --overwrite
    timed "$p.gmic" bash -c 'gmic_smooth "$0" out.png' "$p.png"
  done
  "$build/deploy/engine_process_bench" --benchmark_filter=Process --benchmark_min_time=1 \
    --benchmark_out="engine$run.json" --benchmark_out_format=json >/dev/null 2>>errors.log
done

# counter BENCHMARK NAME: engine_process_bench's counter, median over the runs.
counter() {
  /usr/bin/python3 -c 'import json, sys
for path in sys.argv[3:]:
    for b in json.load(open(path))["benchmarks"]:
        if b["name"].startswith(sys.argv[1] + "/"): print(b[sys.argv[2]])' "$1" "$2" engine*.json >"$1.$2"
  median "$1.$2"
}
network_6=$(counter ProcessChanged network_ms)      # 6 tiles, ms
tile_ms=$(awk -v n="$network_6" 'BEGIN { print n / 6 }')
changed_per_network=$(counter ProcessChanged per_network)
unchanged_per_copy=$(counter ProcessUnchanged per_copy)

# --- the table -------------------------------------------------------------
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
row() {  # LABEL OURS_S FLOOR_S TUNED_FLOOR_S NETWORK_S GMIC_S DIVISOR (figures per frame or per photo)
  awk -v label="$1" -v ours="$2" -v floor="$3" -v tuned="$4" -v net="$5" -v gmic="$6" -v n="$7" 'BEGIN {
    ms = 1000 / n
    printf "%-34s %9.0f", label, ours * ms
    printf (floor == "" ? "%14s" : "%14.0f"), (floor == "" ? "-" : floor * ms)
    printf (tuned == "" ? "%10s" : "%10.0f"), (tuned == "" ? "-" : tuned * ms)
    printf "%11.0f", net * ms
    printf (gmic == "" ? "%9s" : "%9.0f"), (gmic == "" ? "-" : gmic * ms)
    if (floor != "") printf "%26.2f", ours / (floor + net); else printf "%26s", "-"
    if (tuned != "") printf "%10.2f", ours / (tuned + net); else printf "%10s", "-"
    if (gmic != "") printf "%11.2f\n", ours / gmic; else printf "%11s\n", "-"
  }'
}
video_row() {  # LABEL CLIP TILES_PER_FRAME
  local n
  n=$(frames "$2.mp4")
  row "$1" "$(median "$2.ours.s")" "$(median "$2.ffmpeg.s")" "$(median "$2.ffmpeg-tuned.s")" \
    "$(awk -v t="$tile_ms" -v k="$3" -v n="$n" 'BEGIN { print t * k * n / 1000 }')" "" "$n"
}
photo_row() {  # LABEL PHOTO TILES
  row "$1" "$(median "$2.ours.s")" "" "" "$(awk -v t="$tile_ms" -v k="$3" 'BEGIN { print t * k / 1000 }')" \
    "$(median "$2.gmic.s")" 1
}

echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) hardware threads, $(free -g | awk '/^Mem/ { print $2 }') GB;" \
  "load average at the end $(cut -d' ' -f1-3 /proc/loadavg); medians of $runs runs"
echo
printf "%-34s %9s %14s %10s %11s %9s %26s %10s %11s\n" "ms per frame or photo" shadelift "ffmpeg alone" "tuned" \
  network "G'MIC" "shadelift/(ffmpeg+network)" "tuned" "/G'MIC"
# Half-length framing: 1080p works at full size in 3 x 2 tiles, 4K in 5 x 3.
video_row "1080p video, every frame changed" v1080-long 6
video_row "1080p video, no frame changed" still1080 0
video_row "  the same, 96 frames" still1080-long 0
video_row "4K video, every frame changed" v4k 15
photo_row "1080p PNG photograph" p1080 6
photo_row "4K PNG photograph" p4k 15
echo
printf "Engine, 1080p: a changed frame takes %.2f times its 6 network runs (%.0f ms);" "$changed_per_network" "$network_6"
printf " a frame that only blends takes %.2f times a plain copy of its bytes.\n" "$unchanged_per_copy"
echo "Peak memory of shadelift's process on a 1080p clip: $(peak_mb v1080.mp4) MB with 24 frames," \
  "$(peak_mb v1080-long.mp4) MB with 48 (its ffmpeg encoder holds up to its look-ahead of frames besides)."

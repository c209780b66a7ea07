#!/usr/bin/env bash
# The Debian package as a user meets it (as root, on a machine without
# Shadelift installed): built by scripts/package.sh, free of lintian's errors
# (its warnings and notes are shown), installed with apt-get, then, with no
# FREI0R_PATH and away from the build tree, the README's quick start runs as
# written, shadelift retouches a photograph, shadelift-farm answers --help, and
# ffmpeg's frei0r filter and melt retouch a clip; removing the package (purge)
# leaves none of its files behind.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if dpkg-query -W -f='${Status}' shadelift 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-check: shadelift is installed already; remove it first" >&2
  exit 1
fi
deb=$("$repo/scripts/package.sh")
lintian --fail-on error "$deb" >&2 || { echo "package-check: lintian finds errors in $deb" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  cd /
  rm -rf "$work"
  dpkg-query -W shadelift >/dev/null 2>&1 && apt-get purge -y -qq shadelift >/dev/null
  return 0
}
trap cleanup EXIT
cd "$work"
unset FREI0R_PATH
# The programs' settings and temporary files stay in the check's own folder.
export DEBIAN_FRONTEND=noninteractive TEMP=$work TMPDIR=$work XDG_CONFIG_HOME=$work/config

apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
mapfile -t files < <(dpkg -L shadelift)

fail() { echo "package-check: $*" >&2; exit 1; }
photo=$(dpkg -L python3-skimage | grep '/astronaut\.png$')
[[ $(command -v shadelift) == /usr/bin/shadelift ]] || fail "shadelift is not on the PATH from the package"
"$repo/scripts/quick-start-check.sh"
shadelift "$photo" retouched.png --quiet
cmp -s "$photo" retouched.png && fail "shadelift wrote the photograph unchanged"
[[ $(command -v shadelift-farm) == /usr/bin/shadelift-farm ]] || fail "shadelift-farm is not on the PATH from the package"
farm_help=$(shadelift-farm --help)
[[ $farm_help == *--scheduler* ]] || fail "shadelift-farm --help does not run from the package"
for page in shadelift shadelift-farm; do
  printf '%s\n' "${files[@]}" | grep -qx /usr/share/man/man1/$page.1.gz || fail "$page has no man page"
done

# framemd5 CLIP: one checksum a decoded frame, in RGB.
framemd5() { ffmpeg -v error -i "$1" -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | cut -d, -f6; }
ffmpeg -v error -loop 1 -i "$photo" -frames:v 3 -r 25 -vf scale=256:256 -c:v ffv1 clip.mkv
# Each host with the effect and without it, so that only the effect differs:
# it passes frames through unchanged when it cannot load its backend.
ffmpeg -v error -i clip.mkv -vf frei0r=shadelift -c:v ffv1 ffmpeg.mkv
ffmpeg -v error -i clip.mkv -vf format=rgba -c:v ffv1 ffmpeg-plain.mkv
melt -quiet clip.mkv -filter frei0r.shadelift -consumer avformat:melt.mkv vcodec=ffv1 an=1
melt -quiet clip.mkv -consumer avformat:melt-plain.mkv vcodec=ffv1 an=1
for host in ffmpeg melt; do
  retouched=$(framemd5 $host.mkv)
  [[ $(wc -l <<<"$retouched") == 3 ]] || fail "$host wrote $(wc -l <<<"$retouched") frames, not 3"
  [[ -z $(comm -12 <(sort <<<"$retouched") <(framemd5 $host-plain.mkv | sort)) ]] || fail "$host left frames unchanged"
done

apt-get purge -y -qq shadelift >/dev/null
left=()
for file in "${files[@]}"; do
  # Folders that other packages share stay.
  [[ -d $file && ! -L $file && $file != */shadelift ]] && continue
  [[ -e $file || -L $file ]] && left+=("$file")
done
((${#left[@]} == 0)) || fail "left behind after removal: ${left[*]}"
echo "package-check: $deb installs, runs the README's quick start, retouches through shadelift, ffmpeg and melt, runs shadelift-farm --help and leaves nothing when removed"

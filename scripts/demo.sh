#!/usr/bin/env bash
# Sets up the machine, builds everything and retouches a real portrait: the
# public-domain astronaut photograph that Debian's python3-skimage ships.
# Writes into out/ the retouched photograph, its mask view, the side-by-side
# comparison, and a short clip made from the photograph with its retouched copy.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
out=$repo/out

"$repo/scripts/setup.sh"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

photo=$(dpkg -L python3-skimage | grep '/astronaut\.png$')
shadelift=$build/deploy/shadelift
mkdir -p "$out"

"$shadelift" "$photo" "$out/astronaut-retouched.png" --compare "$out/astronaut-compare.png" --overwrite
"$shadelift" "$photo" "$out/astronaut-mask.png" --show-mask --overwrite

# Two seconds that slowly close in on the face, with a tone as the sound track.
ffmpeg -v error -y -i "$photo" -f lavfi -i sine=frequency=220:duration=2 \
  -filter_complex "[0:v]zoompan=z='1+0.004*on':d=50:x='iw/2-iw/zoom/2':y='ih/3-ih/zoom/3':s=512x512:fps=25[v]" \
  -map '[v]' -map 1:a -c:v libx264 -crf 16 -pix_fmt yuv420p -c:a aac -shortest "$out/astronaut-clip.mp4"
"$shadelift" "$out/astronaut-clip.mp4" "$out/astronaut-clip-retouched.mp4" --overwrite

echo
echo "Expect a slight change: the astronaut's skin is nearly clean, so the effect takes out a few"
echo "small spots on her face and leaves everything else; the mask x4 in the comparison shows where."
echo
echo "Written into $out:"
echo "  astronaut-compare.png          before, after and the correction mask x4, labelled"
echo "  astronaut-retouched.png        the retouched photograph"
echo "  astronaut-mask.png             the correction mask"
echo "  astronaut-clip.mp4             a clip made from the photograph"
echo "  astronaut-clip-retouched.mp4   the clip retouched"

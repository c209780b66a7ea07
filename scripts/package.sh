#!/usr/bin/env bash
# Builds the Debian package of Shadelift, build/shadelift_VERSION_amd64.deb (or
# into the folder given): the command on the PATH, the plug-in and its backend
# folder in /usr/lib/shadelift, the frei0r effect in /usr/lib/frei0r-1,
# Kdenlive's and Shotcut's descriptions of it, the man pages, the copyright
# notes, the changelog and lintian's overrides; shadelift-farm beside the command. Its dependencies are Debian's
# packages, as dpkg-shlibdeps finds them for the libraries, ffmpeg for the
# command's videos and python3 for the farm, which recommends Dask's
# python3-distributed: the farm alone needs it, and says so without it.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
out=$(realpath "${1:-$build}")

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target shadelift shadelift_frei0r >/dev/null

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# Debian ships programs without their debugging sections; ONNX Runtime comes stripped.
find "$root/usr/lib" -type f \( -name '*.so' -o -name '*.aex' -o -name shadelift \) -exec strip --strip-unneeded {} +

version=$("$root/usr/lib/shadelift/shadelift" --version | awk '{ print $2 }')
mkdir -p "$root/usr/share/doc/shadelift"
gzip -9n "$root/usr/share/man/man1/"*.1
install -m 644 "$repo/scripts/package/copyright" "$root/usr/share/doc/shadelift/copyright"
# The package's history, whose latest entry is the version being built.
latest=$(sed -n '1s/^shadelift (\([^)]*\)).*/\1/p' "$repo/scripts/package/changelog")
if [[ $latest != "$version" ]]; then
  echo "package: scripts/package/changelog ends at $latest; add an entry for $version" >&2
  exit 1
fi
gzip -9n <"$repo/scripts/package/changelog" >"$root/usr/share/doc/shadelift/changelog.gz"
chmod 644 "$root/usr/share/doc/shadelift/changelog.gz"
# What lintian reports and Debian accepts here, each with its reason.
install -D -m 644 "$repo/scripts/package/lintian-overrides" "$root/usr/share/lintian/overrides/shadelift"

# The libraries' packages. ONNX Runtime is the package's own, which no package describes.
mkdir "$stage/debian"
touch "$stage/debian/control"
libraries=$(cd "$stage" && dpkg-shlibdeps -O --ignore-missing-info -l"$root/usr/lib/shadelift/synaplex" \
  "$root/usr/lib/shadelift/shadelift" "$root/usr/lib/shadelift/shadelift-images.so" \
  "$root/usr/lib/shadelift/KestrovaShadeliftPremierePlugin.aex" "$root/usr/lib/shadelift/synaplex/"*.so* \
  "$root/usr/lib/frei0r-1/shadelift.so" 2>"$stage/shlibdeps.log") || { cat "$stage/shlibdeps.log" >&2; exit 1; }
libraries=${libraries#shlibs:Depends=}

mkdir "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: shadelift
Version: $version
Architecture: amd64
Maintainer: Kestrova <shadelift@kestrova.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $libraries, ffmpeg, python3, fonts-dejavu-core
Recommends: python3-distributed
Suggests: kdenlive | shotcut | melt, gstreamer1.0-plugins-bad
Section: video
Priority: optional
Homepage: https://kestrova.invalid/shadelift
Description: portrait retouching for photographs and videos
 Shadelift retouches portraits: it takes out small blemishes, spots darker or
 lighter than the skin around them, and keeps the face's light, the skin's
 texture and its features. The shadelift command retouches photographs and
 videos with a neural network, and the same effect comes as a
 frei0r effect for ffmpeg, MLT (Kdenlive, Shotcut, melt) and GStreamer, with
 Kdenlive's and Shotcut's descriptions of its controls. shadelift-farm
 retouches a long video in ranges over a Dask cluster.
CONTROL
deb=$out/shadelift_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"

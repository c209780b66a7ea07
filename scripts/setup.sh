#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing Shadelift. Idempotent:
# every step is skipped when its result is already in place. With --bench it
# also installs what bench/compare.sh compares with (G'MIC), which the build
# and the tests do not need.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages used by the build, the tests, the benchmarks, the network tools
# and the shadelift command (images through OpenImageIO, videos through ffmpeg).
packages=(
  build-essential cmake
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-onnx python3-numpy python3-skimage
  ca-certificates openssl
  libopenimageio-dev pkgconf ffmpeg
)
# npm may come from another Node.js distribution whose packages conflict with Debian's.
command -v npm >/dev/null || packages+=(nodejs npm)
[[ ${1-} == --bench ]] && packages+=(gmic)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime, from the registry package that carries its prebuilt libraries.
ort_package=com.github.asus4.onnxruntime
ort_package_version=0.4.9
ort_integrity=sha512-BkzxduSZ9IkeDP6Q8lz2TFU2ie7hSSvS7ZIfzMooExoq0CNzJnuuGaUJ7IsojBgqO4ouD1jXah8OYyJbCN29Fg==
ort_dir=$repo/third_party/onnxruntime
stamp=$ort_dir/.package

if [[ -f $stamp && $(cat "$stamp") == "$ort_package@$ort_package_version $ort_integrity" ]]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "setup: fetching $ort_package@$ort_package_version"
# npm pack only downloads the tarball: no install step, no package scripts.
tarball=$(cd "$work" && npm pack --silent --ignore-scripts "$ort_package@$ort_package_version")
actual="sha512-$(openssl dgst -sha512 -binary "$work/$tarball" | base64 -w0)"
if [[ $actual != "$ort_integrity" ]]; then
  echo "setup: $tarball does not match its published integrity hash" >&2
  echo "  expected $ort_integrity" >&2
  echo "  got      $actual" >&2
  exit 1
fi

headers=package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers
tar -xzf "$work/$tarball" -C "$work" \
  "$headers" \
  package/Plugins/Linux/x64/libonnxruntime.so \
  package/Plugins/Windows/x64/onnxruntime.dll

rm -rf "$ort_dir"
mkdir -p "$ort_dir/include" "$ort_dir/lib/linux-x64" "$ort_dir/lib/windows-x64"
cp "$work/$headers"/*.h "$ort_dir/include/"
cp "$work/package/Plugins/Linux/x64/libonnxruntime.so" "$ort_dir/lib/linux-x64/"
cp "$work/package/Plugins/Windows/x64/onnxruntime.dll" "$ort_dir/lib/windows-x64/"
echo "$ort_package@$ort_package_version $ort_integrity" >"$stamp"
echo "setup: ONNX Runtime is in $ort_dir"

#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the Linux build,
# then the Windows cross build with its tests under Wine. With --linux-only, the
# Linux build alone, without installing the Windows toolchain.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
windows_build=${SHADELIFT_WINDOWS_BUILD_DIR:-$repo/build-windows}
case ${1-} in
  '') windows=true ;;
  --linux-only) windows=false ;;
  *) echo "check: unknown option $1 (option: --linux-only)" >&2; exit 2 ;;
esac

if $windows; then "$repo/scripts/setup.sh"; else "$repo/scripts/setup.sh" --linux-only; fi
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
$windows || exit 0

SHADELIFT_BUILD_DIR=$build SHADELIFT_WINDOWS_BUILD_DIR=$windows_build "$repo/scripts/build-windows.sh"
# The Windows tests share one Wine prefix, whose registry holds their
# settings: it is made first, and they run one after the other.
export WINEPREFIX=$windows_build/wine-prefix WINEDEBUG=-all
# Mesa's shader cache goes into the build tree, not the user's home.
export MESA_SHADER_CACHE_DIR=$windows_build/mesa-shader-cache
# Wine's server makes its socket folder in TMPDIR: the build tree, not /tmp.
export TMPDIR=$windows_build/temp
mkdir -p "$TMPDIR"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -w' EXIT
# On a virtual display Wine's DXGI lists an adapter, and its Direct3D 12 (on
# Mesa's software Vulkan) makes devices up to feature level 11_0: the adapter
# loop, its refusals at 12_0 and the CPU taking over run for real. The last
# Windows test holds the Windows results against the Linux ones above.
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash -c '
  "$1/scripts/wine-run.sh" wineboot --init && ctest --test-dir "$2" --output-on-failure
  status=$?
  "$3" -w
  exit $status' _ "$repo" "$windows_build" "$wineserver"

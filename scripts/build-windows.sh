#!/usr/bin/env bash
# Cross-builds the Windows deliverables and their tests with mingw-w64 into
# build-windows/ (or $SHADELIFT_WINDOWS_BUILD_DIR). The deployed layout lands in
# its deploy/ folder: the plug-in, and beside it synaplex/ with the backend,
# onnxruntime.dll and DirectML.dll. Its tests compare their results with those
# the Linux build's tests wrote (in build/, or $SHADELIFT_BUILD_DIR). Run
# scripts/setup.sh first.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_WINDOWS_BUILD_DIR:-$repo/build-windows}
linux_build=${SHADELIFT_BUILD_DIR:-$repo/build}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/MinGW64.toolchain.cmake" \
  -DSHADELIFT_LINUX_OUTPUTS_DIR="$linux_build/platform-outputs"
cmake --build "$build" -j"$(nproc)"

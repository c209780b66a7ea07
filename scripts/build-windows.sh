#!/usr/bin/env bash
# Cross-builds the Windows deliverables and their tests with mingw-w64 into
# build-windows/ (or $SHADELIFT_WINDOWS_BUILD_DIR). The deployed layout lands in
# its deploy/ folder: the plug-in, and beside it synaplex/ with the backend,
# onnxruntime.dll and DirectML.dll. Run scripts/setup.sh first.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_WINDOWS_BUILD_DIR:-$repo/build-windows}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/MinGW64.toolchain.cmake"
cmake --build "$build" -j"$(nproc)"

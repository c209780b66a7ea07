#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, the address and
# undefined-behaviour sanitizers, in their own build folder, and runs each one
# for a bounded time from its seed corpus (whose inputs, regression cases
# included, all run first). New inputs go into the build folder, never into the
# repository; a crashing input is kept there as <target>-crash-*.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]        (default 20, or $SHADELIFT_FUZZ_SECONDS)
#   SHADELIFT_FUZZ_TARGETS="options render" scripts/fuzz.sh 60
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_FUZZ_BUILD_DIR:-$repo/build/fuzz}
seconds=${1:-${SHADELIFT_FUZZ_SECONDS:-20}}
targets=(${SHADELIFT_FUZZ_TARGETS:-options settings tiled_prediction load_model render})
jobs=${SHADELIFT_FUZZ_JOBS:-2}

"$repo/scripts/setup.sh"
# The plug-in carries the 3 x 3 convolution test network, which has the
# reference network's signature and runs in a fraction of its time: the render
# target then tries many frames a second. It is made before the plug-in.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSHADELIFT_FUZZ=ON -DSHADELIFT_SANITIZE=address,undefined \
  -DSHADELIFT_EMBEDDED_NETWORK="$build/testdata/conv_nhwc_1152.onnx" \
  -DSHADELIFT_BUILD_TESTS=OFF -DSHADELIFT_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target test_networks
cmake --build "$build" --target fuzz_targets -j"$jobs"

# The backend and the plug-in keep their settings and logs in the build folder.
home=$build/fuzz-home
mkdir -p "$home/config" "$home/temp" "$build/artifacts"
export XDG_CONFIG_HOME=$home/config TEMP=$home/temp TMPDIR=$home/temp
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$repo/tests/sanitizers/leaks.supp

failed=()
for target in "${targets[@]}"; do
  work=$build/corpus/$target
  log=$build/artifacts/$target.log
  mkdir -p "$work"
  echo "fuzz: $target for ${seconds}s"
  if "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$work" "$repo/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | sed 's/^/  /'
  else
    failed+=("$target")
    tail -n 60 "$log"
    echo "fuzz: $target FAILED; its log is $log" >&2
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s each without a finding"

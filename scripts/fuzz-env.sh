# Sourced by scripts/fuzz.sh and scripts/fuzz-explore.sh: builds the libFuzzer
# targets of tests/fuzz with clang and the address and undefined-behaviour
# sanitizers in their own build folder, and defines run_targets.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_FUZZ_BUILD_DIR:-$repo/build/fuzz}
targets=(${SHADELIFT_FUZZ_TARGETS:-options settings tiled_prediction load_model render})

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
cmake --build "$build" --target fuzz_targets -j"${SHADELIFT_FUZZ_JOBS:-$(nproc)}"

export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$repo/tests/sanitizers/leaks.supp
mkdir -p "$build/artifacts"

# The processor the targets run on: the first this process may use. On one
# processor the thread counts that follow the processors (ONNX Runtime's, the
# tone blend's, the row copies') are the same on every machine, and so is the
# code the fuzzer sees run.
processor=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)

# run_targets LABEL: runs every target with the libFuzzer arguments, corpus
# folders included, that `target_arguments TARGET` prints. The backend and the
# plug-in keep their settings and logs in a home made anew for each target, so
# that no run starts from another's. Exits 1 after the last target when any of
# them failed.
run_targets() {
  local label=$1 target failed=()
  for target in "${targets[@]}"; do
    local log=$build/artifacts/$target-$label.log home=$build/fuzz-home/$target
    local arguments
    read -ra arguments <<<"$(target_arguments "$target")"
    rm -rf "$home"
    mkdir -p "$home/config" "$home/temp"
    echo "fuzz: $target ($label)"
    if XDG_CONFIG_HOME=$home/config TEMP=$home/temp TMPDIR=$home/temp \
        taskset -c "$processor" "$build/tests/fuzz/fuzz_$target" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "${arguments[@]}" >"$log" 2>&1; then
      grep -aE '^stat::number_of_executed_units|^Done' "$log" | sed 's/^/  /'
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
  echo "fuzz: all ${#targets[@]} targets passed"
}

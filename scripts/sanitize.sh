#!/usr/bin/env bash
# Builds Shadelift with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test under them, leaks checked; then builds it with ThreadSanitizer and
# runs the tests that render from several threads at once. Run after
# scripts/setup.sh; the build folders are build/asan and build/tsan.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_BUILD_DIR:-$repo/build}
suppressions=$repo/tests/sanitizers

configure() {
  cmake -S "$repo" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DSHADELIFT_SANITIZE="$2" -DSHADELIFT_BUILD_BENCHMARKS=OFF
}

configure "$build/asan" address,undefined
cmake --build "$build/asan" -j"$(nproc)"
# A test that caps its own memory must see allocations fail, not the sanitizer stop.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$suppressions/leaks.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The frei0r effect's host tests load it into ffmpeg, melt, GStreamer and Python,
# programs built without the sanitizer, which cannot load a module instrumented
# with it; the privacy tests run them under strace, whose tracing LeakSanitizer's
# own would need; the farm's test is Python and ffmpeg around the command, whose
# own tests run below.
ctest --test-dir "$build/asan" --output-on-failure -j"$(nproc)" \
  -E '^(Cli|Frei0rHosts|GStreamer|NothingLeavesTheMachine)|^Frei0rEditorDescriptions$|^farm_tests$'
# The command's leaks inside the image libraries are told apart only by whole
# stacks, which the libraries' code without frame pointers needs the slow unwinder for.
# On some virtual machines LeakSanitizer's tracer crashes reading the registers
# of the command's threads at exit; their stacks are scanned all the same.
ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0 LSAN_OPTIONS=$LSAN_OPTIONS:use_registers=0 \
  ctest --test-dir "$build/asan" --output-on-failure -j"$(nproc)" -R '^Cli'
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

configure "$build/tsan" thread
cmake --build "$build/tsan" -j"$(nproc)" --target host_tests engine_tests backend_interface_tests backend_unit_tests
# The test that caps its own address space cannot run beside the sanitizer's shadow memory.
# The tiled prediction copies tiles beside the network's runs, on its copy worker.
TSAN_OPTIONS=suppressions=$suppressions/races.supp:halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$build/tsan" --output-on-failure -j"$(nproc)" \
  -R '^(Concurrency|Render|EngineTest|PipelineTest|TiledNetworkSize/TiledFloatPredictionTest|TiledSmall/TiledFloatPredictionTest|TiledFailureTest|TiledProgressTest|CopyWorkerTest)\.' \
  -E 'AFrameTheEngineCannotHold'

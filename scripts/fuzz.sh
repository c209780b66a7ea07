#!/usr/bin/env bash
# CI's fuzzing, the same on every machine and every run: for each libFuzzer
# target, every input of its corpus in tests/fuzz/corpus/<target> (the seeds
# and every input that once failed) runs, and so do a fixed number of
# mutations of them that libFuzzer's mutator makes from a fixed seed number
# without looking at the target's coverage (which threads make differ from run
# to run). The mutations are made in the build folder, never in the
# repository; a failing input is kept as build/fuzz/artifacts/<target>-crash-*
# (or leak-*, timeout-*).
#
#   scripts/fuzz.sh
#   SHADELIFT_FUZZ_TARGETS="options render" scripts/fuzz.sh
#
# Coverage-guided exploration, for as long as asked: scripts/fuzz-explore.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fuzz-env.sh"

# Mutations per target, each target's run at most about a minute here: the render and
# prediction targets run a network on every input, the parsers do not.
declare -A mutations=([options]=100000 [settings]=5000 [tiled_prediction]=40000 [load_model]=60000 [render]=2000)

# mutate TARGET: fills build/fuzz/mutations/TARGET with the target's share of
# mutations, the same count of each seed. Nothing timed may add a run, which
# would shift every later mutation: no rereading of the corpus folder every
# second, no memory thread whose allocations would make a run look leaky and be
# run again. Nor may the seed be swapped for a shorter input of the same
# coverage, nor the values the generator compares (its folder's path length)
# be mixed into the inputs.
mutate() {
  local target=$1 seeds=$repo/tests/fuzz/corpus/$1 seed
  local made=$build/mutations/$target one=$build/mutations/one
  local count=$(( (mutations[$target] + $(ls "$seeds" | wc -l) - 1) / $(ls "$seeds" | wc -l) ))
  rm -rf "$made"
  mkdir -p "$made"
  for seed in "$seeds"/*; do
    rm -rf "$one"
    mkdir -p "$one"
    cp "$seed" "$one/"
    SHADELIFT_FUZZ_MUTATIONS=$made SHADELIFT_FUZZ_MUTATIONS_PREFIX=$(basename "$seed") \
      "$build/tests/fuzz/fuzz_mutations" -seed=1 -runs="$count" -reload=0 -rss_limit_mb=0 \
      -detect_leaks=0 -reduce_inputs=0 -use_cmp=0 -use_memmem=0 "$one" >/dev/null 2>&1
  done
  rm -rf "$one"
}

for target in "${targets[@]}"; do mutate "$target"; done
# -runs=0: the inputs of the folders run, and nothing more. The first folder is
# where libFuzzer would keep new inputs: an empty one of the build's.
target_arguments() {
  rm -rf "$build/corpus-ci/$1"
  mkdir -p "$build/corpus-ci/$1"
  echo "-runs=0 $build/corpus-ci/$1 $build/mutations/$1 $repo/tests/fuzz/corpus/$1"
}

run_targets ci

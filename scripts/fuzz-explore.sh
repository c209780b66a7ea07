#!/usr/bin/env bash
# Coverage-guided exploration with the libFuzzer targets, for as long as
# asked: each from its corpus in tests/fuzz/corpus/<target> and what its
# earlier explorations found (kept in build/fuzz/explore/<target>), with a new
# seed each time. A failing input is kept as
# build/fuzz/artifacts/<target>-crash-* (or leak-*, timeout-*): mend the fault,
# then add the input to tests/fuzz/corpus/<target> with the fix, where
# scripts/fuzz.sh runs it on every CI run.
#
#   scripts/fuzz-explore.sh [SECONDS_PER_TARGET]     (default 600)
#   SHADELIFT_FUZZ_TARGETS="render" scripts/fuzz-explore.sh 3600
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fuzz-env.sh"

seconds=${1:-600}
target_arguments() {
  mkdir -p "$build/explore/$1"
  echo "-max_total_time=$seconds $build/explore/$1 $repo/tests/fuzz/corpus/$1"
}

run_targets "explore"

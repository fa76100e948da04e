#!/usr/bin/env bash
# Installs what is missing, builds (the benchmarks too, so that they keep
# building), and runs every test:
#   suite       ctest: every layer's tests, the window tests, the fault suite
#               (kill -9 at random moments included) and the package check;
#   fuzzing     each libFuzzer target for a minute (scripts/fuzz.sh);
#   sanitizers  the suite under AddressSanitizer and UBSan, the worker-thread
#               programs under ThreadSanitizer (scripts/test-sanitizers.sh);
#   windows     the Windows build under Wine, its tests and the containers
#               cross-checked with the Linux CLI (scripts/test-windows.sh).
# QUILLOCK_STAGES="suite fuzzing" runs only the stages named.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=${QUILLOCK_STAGES:-suite fuzzing sanitizers windows}
timings=()

# Runs a stage and notes its duration; the first failing stage ends the run.
stage() {
  local name=$1
  shift
  case " $stages " in *" $name "*) ;; *) return 0 ;; esac
  echo "==== $name"
  local start=$SECONDS
  "$@"
  timings+=("$(printf '%-12s %5d s' "$name" $((SECONDS - start)))")
}

suite() {
  scripts/build.sh -DQUILLOCK_BENCH=ON
  (cd build && ctest --output-on-failure --timeout 900 -j "$(nproc)") | tee build/ctest.log
}

scripts/install-deps.sh
stage suite suite
stage fuzzing scripts/fuzz.sh 60
stage sanitizers scripts/test-sanitizers.sh
stage windows scripts/test-windows.sh

printf '%s\n' "stages:" "${timings[@]}"
# The closing line counts the suite's tests.
if [ -f build/ctest.log ]; then
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\2 \1/p' build/ctest.log |
    tail -n 1 | { read -r total failed && echo "suite: $((total - failed)) passed, $failed failed"; }
fi

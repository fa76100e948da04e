#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs each for SECONDS
# (default 60). Prints the executions of each; exits non-zero when a target
# crashes, leaks past its limits or does not build. The crashing input is
# kept in build-fuzz/crashes/. Corpora grow in build-fuzz/corpus/, seeded
# from fuzz/corpus/ (which stays as it is).
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
jobs=${QUILLOCK_JOBS:-2}

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DQUILLOCK_FUZZ=ON -DQUILLOCK_TESTS=OFF -DQUILLOCK_BENCH=OFF >/dev/null
ninja -C "$build" -j "$jobs" quillock_fuzz_targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The targets that work on files flush what they write: on a memory file
# system that costs nothing. Each target gets a folder of its own there, which
# must be empty again when the target ends: a target that leaves its scratch
# folder behind fails.
scratch_base=${TMPDIR:-}
if [ -z "$scratch_base" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch_base=/dev/shm
fi
scratch_base=${scratch_base:-/tmp}

mkdir -p "$build/crashes" "$build/logs"
failed=0
summary=()
for program in "$build"/fuzz/fuzz_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  target=$(basename "$program")
  target=${target#fuzz_}
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  # The sealed formats' seeds depend on the fixed key of the target and the
  # library's format: the target writes them itself.
  if [ "$target" = sealed_container ] || [ "$target" = age_file ]; then
    QUILLOCK_FUZZ_WRITE_SEEDS="$corpus" "$program"
  fi
  log="$build/logs/$target.log"
  scratch=$(mktemp -d "$scratch_base/quillock-fuzz-run.XXXXXX")
  status=0
  TMPDIR=$scratch "$program" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  left=$(ls -A "$scratch")
  rm -rf "$scratch"
  if [ "$status" -eq 0 ] && [ -n "$left" ]; then
    failed=1
    summary+=("$(printf '%-18s %10s executions  FAILED: left behind in its temporary folder: %s' "$target" "${runs:-?}" "$(echo $left)")")
  elif [ "$status" -ne 0 ]; then
    failed=1
    summary+=("$(printf '%-18s %10s executions  FAILED (exit %s), see %s' "$target" "${runs:-?}" "$status" "$log")")
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 8 >&2 || true
  else
    summary+=("$(printf '%-18s %10s executions  ok' "$target" "${runs:-?}")")
  fi
done

printf '%s\n' "fuzzing, ${seconds} s per target:" "${summary[@]}"
exit "$failed"

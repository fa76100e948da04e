#!/usr/bin/env bash
# The test suite under the sanitizers, in two builds of their own:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the whole
#                ctest suite, the window tests included (offscreen);
#   build-tsan/  ThreadSanitizer over the programs whose code runs on worker
#                threads: the chunk pool both sealed formats share, the jobs,
#                the pipelined file I/O, the wipe, and the authenticated
#                format and age files (their payloads, the scrypt runs made
#                ahead) when they are built.
# Any failing test or sanitizer report makes the script exit non-zero. The
# benchmarks are left out. Prints how long each step took.
#
#   scripts/test-sanitizers.sh [asan|tsan]   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
jobs=${QUILLOCK_JOBS:-2}
timings=()

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Runs a step and notes its duration.
timed() {
  local name=$1
  shift
  local start=$SECONDS
  local status=0
  "$@" || status=$?
  timings+=("$(printf '%-28s %4d s%s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] || echo "  FAILED")")")
  return $status
}

configure() {
  local folder=$1 flags=$2
  # -O2 keeps the cipher tests quick; -g1 gives the reports file and line.
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DQUILLOCK_TESTS=ON -DQUILLOCK_BENCH=OFF >/dev/null
}

failed=0

if [ "$which" = all ] || [ "$which" = asan ]; then
  configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
  if timed "asan+ubsan build" ninja -C build-asan -j "$jobs"; then
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export QT_QPA_PLATFORM=offscreen
    # The engine's tests run with leak detection and strict string checks.
    # The window tests run without either: Qt keeps allocations of its own
    # (fonts, the platform plugin, static caches) until the process ends,
    # which LeakSanitizer reports as leaks, and the X keyboard library that
    # Qt's xcb plugin uses (the start-up test) hands strndup an unterminated
    # buffer, which the strict checks report.
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
      timed "asan+ubsan engine tests" ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$jobs" \
      -E '^gui\.' || failed=1
    ASAN_OPTIONS=detect_leaks=0 \
      timed "asan+ubsan window tests" ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$jobs" \
      -R '^gui\.' || failed=1
  else
    failed=1
  fi
fi

if [ "$which" = all ] || [ "$which" = tsan ]; then
  configure build-tsan "-fsanitize=thread"
  programs=(test_base test_jobs test_platform test_shred)
  # The formats' tests exist where their libraries are built.
  for program in test_aead test_age; do
    ninja -C build-tsan -t targets all | grep -q "^$program:" && programs+=("$program")
  done
  if timed "tsan build" ninja -C build-tsan -j "$jobs" "${programs[@]}"; then
    # A sanitizer report fails the program (exit code 66) as a failed test does.
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    norandom=()
    command -v setarch >/dev/null && norandom=(setarch "$(uname -m)" -R)
    for program in "${programs[@]}"; do
      timed "tsan $program" "${norandom[@]}" "build-tsan/tests/$program" --gtest_brief=1 || failed=1
    done
  else
    failed=1
  fi
fi

printf '%s\n' "sanitizer builds and runs:" "${timings[@]}"
exit "$failed"

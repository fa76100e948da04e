#!/usr/bin/env bash
# Times encrypting one file through the password dialog against the same job
# without a window (as quillock-cli runs it), on Qt's offscreen platform.
#   scripts/bench-window.sh [--size MiB] [--algorithm N] [--repeat N]
set -euo pipefail
cd "$(dirname "$0")/.."
size=1024 args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --algorithm|--repeat) args+=("$1" "$2"); shift 2 ;;
    *) echo "usage: $0 [--size MiB] [--algorithm N] [--repeat N]" >&2; exit 2 ;;
  esac
done
build=${QUILLOCK_BENCH_GUI_BUILD:-build-bench-gui}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_GUI=ON -DQUILLOCK_TESTS=OFF \
    -DQUILLOCK_BENCH=ON > /dev/null
fi
ninja -C "$build" quillock-window-bench > /dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/quillock-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$(( size * 1024 * 1024 ))" /dev/urandom > "$work/plain"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
"$build/quillock-window-bench" "$work/plain" "${args[@]}"

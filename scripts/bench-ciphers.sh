#!/usr/bin/env bash
# Measures every cipher and MD5 in memory, ours next to Crypto++, Botan and
# OpenSSL, prints the table and keeps it as docs/bench-ciphers.tsv.
#   scripts/bench-ciphers.sh [quillock-bench options, e.g. --repeat 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUILLOCK_BENCH_BUILD:-build-bench}
if [ ! -x "$build/quillock-bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_GUI=OFF -DQUILLOCK_TESTS=OFF \
    -DQUILLOCK_BENCH=ON > /dev/null
fi
ninja -C "$build" quillock-bench quillock-cli > /dev/null
mkdir -p docs
"$build/quillock-bench" --tsv docs/bench-ciphers.tsv "$@"

#!/usr/bin/env bash
# Installs what is missing, builds (the benchmarks too, so that they keep
# building), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DQUILLOCK_BENCH=ON
cd build
ctest --output-on-failure --timeout 900 -j "$(nproc)"

#!/usr/bin/env bash
# Configures and builds Quillock into build/ (build/quillock and build/quillock-cli).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > build-configure.log || { cat build-configure.log; exit 1; }
rm -f build-configure.log
ninja -C build

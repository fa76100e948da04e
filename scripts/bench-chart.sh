#!/usr/bin/env bash
# Redraws docs/bench-ciphers.png and docs/bench-files.png from the results of
# scripts/bench-ciphers.sh and scripts/bench-files.sh (needs gnuplot).
set -euo pipefail
cd "$(dirname "$0")/.."
for data in docs/bench-ciphers.tsv docs/bench-files.tsv; do
  [ -f "$data" ] || { echo "$data is missing: run the benchmarks first" >&2; exit 1; }
done
gnuplot scripts/bench-chart.gp
echo "docs/bench-ciphers.png docs/bench-files.png"

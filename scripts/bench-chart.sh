#!/usr/bin/env bash
# Redraws docs/bench-ciphers.png, docs/bench-files.png and docs/bench-aead.png
# from the results of scripts/bench-ciphers.sh, scripts/bench-files.sh and
# scripts/bench-aead.sh (needs gnuplot).
set -euo pipefail
cd "$(dirname "$0")/.."
for data in docs/bench-ciphers.tsv docs/bench-files.tsv docs/bench-aead.tsv; do
  [ -f "$data" ] || { echo "$data is missing: run the benchmarks first" >&2; exit 1; }
done
gnuplot scripts/bench-chart.gp
echo "docs/bench-ciphers.png docs/bench-files.png docs/bench-aead.png"

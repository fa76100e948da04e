#!/usr/bin/env bash
# Renders the PNG icons from the SVG into the hicolor layout beside it. The
# PNGs are kept in the repository, so building needs no SVG renderer; run this
# after changing the SVG and commit the results.
set -euo pipefail
cd "$(dirname "$0")/hicolor"
svg=scalable/apps/example.quillock.Quillock.svg
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" "$svg" --output "${size}x${size}/apps/example.quillock.Quillock.png"
done

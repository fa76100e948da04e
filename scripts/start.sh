#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillock. Without a display the
# command-line companion shows its help instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/quillock ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/quillock
fi
exec build/quillock-cli --help

#!/usr/bin/env bash
# Makes docs/screenshot.png from the program itself: build/quillock runs on a
# virtual X server (Xvfb) under a small window manager, so the title bar shows,
# and the screen is captured with ImageMagick's import (or xwd + convert).
# Needs: xvfb, imagemagick, x11-utils; openbox for the title bar (optional).
# With --job, it selects a large file through the command line, starts Encrypt
# with Ctrl+E, types the password and captures the password dialog while the
# job runs (xdotool).
# Usage: scripts/screenshot.sh [--job] [program] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
job=false
if [ "${1:-}" = --job ]; then job=true; shift; fi
program=${1:-build/quillock}
output=${2:-$($job && echo docs/screenshot-job.png || echo docs/screenshot.png)}
[ -x "$program" ] || { echo "screenshot: $program is missing; build first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "screenshot: Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number to a file.
Xvfb -displayfd 3 -screen 0 960x640x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "screenshot: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$scratch/display")"
# A settings folder of its own: no stored choices and no program password.
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if command -v openbox >/dev/null; then
  openbox --sm-disable >"$scratch/wm.log" 2>&1 &
  pids+=($!)
  sleep 0.5
fi

arguments=()
if $job; then
  # A sparse file reads fast and takes a few seconds to encrypt: long enough
  # to catch the dialog in the middle.
  mkdir -p "$scratch/files"
  truncate -s 6G "$scratch/files/holiday-video.mkv"
  arguments=("$scratch/files/holiday-video.mkv")
fi
"$program" "${arguments[@]}" >"$scratch/program.log" 2>&1 &
pids+=($!)
window_shown() { [[ "$(xwininfo -root -tree 2>/dev/null)" == *'"Quillock v2.1"'* ]]; }
for _ in $(seq 100); do
  window_shown && break
  sleep 0.2
done
window_shown || { echo "screenshot: the window did not appear" >&2; cat "$scratch/program.log" >&2; exit 1; }
sleep 2  # the drives' folders are read in the background

if $job; then
  xdotool search --name "Quillock v2.1" windowactivate --sync >/dev/null 2>&1 || true
  xdotool key ctrl+e
  sleep 1.5
  xdotool type --delay 20 "correct horse battery"
  xdotool key Tab
  xdotool type --delay 20 "correct horse battery"
  xdotool key Return
  sleep 4  # the key derivation, then part of the file
fi

mkdir -p "$(dirname "$output")"
if command -v import >/dev/null && import -version >/dev/null 2>&1; then
  import -window root "$output"
else
  xwd -root -silent | convert xwd:- "$output"
fi
echo "screenshot: wrote $output"

#!/usr/bin/env bash
# Installs the Debian packages Quillock needs to build, run and test.
# Run as root (or with sudo available); does nothing when all are present.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # the desktop program
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev adwaita-icon-theme hicolor-icon-theme
  # fuzzing (libFuzzer) and the sanitizer builds
  clang-14 libclang-rt-14-dev
  # tests: GoogleTest, a real X server for the start-up check and screenshots,
  # flock(1) for locked-file tests, and the established libraries the ciphers are checked against
  libgtest-dev xvfb xauth x11-apps x11-utils openbox imagemagick util-linux libcrypto++-dev libbotan-2-dev libssl-dev
  # benchmarks
  openssl gnupg gnuplot-nox time
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

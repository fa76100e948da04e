#!/usr/bin/env bash
# Installs the Debian packages Quillock needs to build, run and test.
# Run as root (or with sudo available); does nothing when all are present.
# With "windows", also what the Windows cross build and its tests under Wine
# need (scripts/test-windows.sh asks for it).
set -euo pipefail

packages=(
  # build, the libraries the authenticated container's primitives come from, and
  # zxcvbn-c for the password strength estimate
  g++ cmake ninja-build pkg-config libsodium-dev libssl-dev libzxcvbn-dev
  # the desktop program
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev adwaita-icon-theme hicolor-icon-theme
  # fuzzing (libFuzzer) and the sanitizer builds
  clang-14 libclang-rt-14-dev
  # tests: GoogleTest, a real X server for the start-up check and screenshots
  # (xdotool drags files into the window from a second program), flock(1) and setpriv(1) for
  # locked-file and unprivileged tests, strace to see each wipe pass synced, and the
  # established libraries the ciphers are checked against
  libgtest-dev xvfb xauth x11-apps x11-utils openbox xdotool imagemagick util-linux strace libcrypto++-dev libbotan-2-dev
  # the age tools, the age layer's peer in its tests (both ways, as processes) and in the benchmarks
  age
  # benchmarks
  openssl gnupg gnuplot-nox time
  # packaging: the .deb (dpkg-shlibdeps, file) and the checks of what it installs; the
  # SVG renderer makes the committed PNG icons
  dpkg-dev file desktop-file-utils appstream man-db groff-base bash-completion zsh fish librsvg2-bin
)
windows_packages=(
  # the Windows cross build (std::thread through winpthreads) and Wine to run it
  g++-mingw-w64-x86-64-posix wine wine64
  # fonts for Qt's offscreen platform on Windows, which finds none of its own
  fonts-dejavu-core
  # libsodium, OpenSSL and zxcvbn-c cross-built from Debian's source packages
  # (scripts/build-windows-crypto.sh): apt-get source, dpkg-source, autoreconf
  dpkg-dev autoconf automake libtool make perl
  # counting test reports, packing the release
  python3 zip
)
for group in "$@"; do
  case "$group" in
    windows) packages+=("${windows_packages[@]}") ;;
    *) echo "install-deps.sh: unknown group \"$group\"" >&2; exit 2 ;;
  esac
done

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

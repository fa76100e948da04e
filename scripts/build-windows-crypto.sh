#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs link statically: the
# authenticated format's libsodium and OpenSSL's libcrypto, and zxcvbn-c for
# the password meter, with the same MinGW-w64 compilers as the rest of the
# Windows build. Debian has no MinGW packages of them, so they are built from
# Debian's own source packages (fetched and checked by apt).
#
#   scripts/build-windows-crypto.sh      (installs into $QUILLOCK_WINDOWS_BUILD/crypto-mingw)
#
# Prints the prefix as its last line. A library whose installed build came
# from the same source package version is not built again. zxcvbn-c alone may
# be missing where apt cannot fetch its source: this is said, and the Windows
# build then goes without the password meter (no lib/libzxcvbn.a).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLOCK_WINDOWS_BUILD:-$root/build-windows}
prefix=$build/crypto-mingw
sources=$build/crypto-src
jobs=${QUILLOCK_BUILD_JOBS:-2}
host=x86_64-w64-mingw32

say() { echo "build-windows-crypto.sh: $*" >&2; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# apt-get source needs deb-src entries; where there are none, they mirror the
# deb entries already configured, so the sources come from the same archive
# and are checked against its signed index like any package.
add_source_entries() {
  grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] && sed 's/^Types: deb$/Types: deb-src/' "$file" | "${as_root[@]}" tee "${file%.sources}-src.sources" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${as_root[@]}" tee /etc/apt/sources.list.d/src.list >/dev/null
  fi
  "${as_root[@]}" apt-get update -qq
}

# The versions of a source package apt knows, newest first.
source_versions() {
  local versions
  versions=$(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p')
  if [ -z "$versions" ]; then
    "${as_root[@]}" apt-get update -qq
    versions=$(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p')
  fi
  sort -u <<<"$versions" | sort -rV
}

# Fetches and unpacks one version of a source package with Debian's patches
# applied (apt checks the files against the archive's signed index); prints
# the unpacked folder.
unpack_source() {
  local package=$1 version=$2 tree=$sources/$1_${2#*:}
  if [ ! -d "$tree" ]; then
    mkdir -p "$sources"
    (cd "$sources" && apt-get source --download-only -qq "$package=$version") >"$sources/$package-fetch.log" 2>&1 ||
      return 1
    rm -rf "$tree.partial"
    (cd "$sources" && dpkg-source -x "${tree##*/}.dsc" "$tree.partial") >"$sources/$package-unpack.log" 2>&1 ||
      return 1
    mv "$tree.partial" "$tree"
  fi
  echo "$tree"
}

built_from() { [ -f "$prefix/.$1-built-from" ] && [ "$(cat "$prefix/.$1-built-from")" = "$2" ]; }

# Builds the newest version of a source package that apt can fetch (a mirror
# may list a security update before it carries its files), unless that
# version is the one already built. Returns 2 when no version can be fetched,
# 1 when the build failed.
build_newest() {
  local package=$1 build_step=$2 version tree
  for version in $(source_versions "$package"); do
    built_from "$package" "$version" && return 0
    if tree=$(unpack_source "$package" "$version"); then
      "$build_step" "$tree" "$version"
      return
    fi
    say "$package $version could not be fetched ($(grep -m1 '^E:' "$sources/$package-fetch.log")); trying an older version"
  done
  say "apt has no $package source package it can fetch"
  return 2
}

build_libsodium() {
  local tree=$1 version=$2 started=$SECONDS
  say "building libsodium $version"
  # Debian's source has no generated configure script: it regenerates it, as here.
  [ -x "$tree/configure" ] || (cd "$tree" && autoreconf -fi >autoreconf.log 2>&1) ||
    { say "libsodium: autoreconf failed; see $tree/autoreconf.log"; return 1; }
  rm -rf "$sources/libsodium-build"
  mkdir -p "$sources/libsodium-build"
  # Out of tree, so that a rebuild starts from an empty folder.
  (cd "$sources/libsodium-build" &&
    "$tree/configure" --host=$host CC=$host-gcc-posix --prefix="$prefix" \
      --disable-shared --enable-static --disable-dependency-tracking >configure.log 2>&1 &&
    make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
    { say "libsodium failed; see $sources/libsodium-build/*.log"; return 1; }
  echo "$version" >"$prefix/.libsodium-built-from"
  say "libsodium built in $((SECONDS - started)) s"
}

# Only libcrypto is needed: no libssl, programs, tests or loadable modules,
# and none of the parts kept for old software (legacy ciphers, engines). The
# assembler routines stay: they make AES-GCM fast. The configuration folder
# libcrypto reads at start-up is Windows' usual one, which only an
# administrator can write to, not a path of the build machine (Configure
# takes no Windows path for it, so make is given it).
build_libcrypto() {
  local tree=$1 version=$2 started=$SECONDS
  say "building libcrypto $version"
  rm -rf "$sources/openssl-build"
  mkdir -p "$sources/openssl-build"
  (cd "$sources/openssl-build" &&
    "$tree/Configure" mingw64 no-shared no-module no-legacy no-engine no-dso no-tests \
      no-ui-console no-comp --cross-compile-prefix=$host- CC=gcc-posix CXX=g++-posix \
      --prefix="$prefix" --libdir=lib >configure.log &&
    make -j"$jobs" build_generated >make.log 2>&1 &&
    make -j"$jobs" OPENSSLDIR="C:/Program Files/Common Files/SSL" libcrypto.a libcrypto.pc >>make.log 2>&1) ||
    { say "libcrypto failed; see $sources/openssl-build/*.log"; return 1; }
  # Installed by hand: the Makefile's install would build libssl too.
  rm -rf "$prefix/include/openssl"
  mkdir -p "$prefix/include/openssl" "$prefix/lib/pkgconfig"
  cp "$tree"/include/openssl/*.h "$sources/openssl-build"/include/openssl/*.h "$prefix/include/openssl/"
  cp "$sources/openssl-build/libcrypto.a" "$prefix/lib/"
  cp "$sources/openssl-build/libcrypto.pc" "$prefix/lib/pkgconfig/"
  echo "$version" >"$prefix/.openssl-built-from"
  say "libcrypto built in $((SECONDS - started)) s"
}

# zxcvbn-c: its dictionaries become C source (dict-src.h) through a small
# generator that runs here, so the generator is built with the host's
# compiler and only the library itself with MinGW. On Windows its source
# includes "stdafx.h", a precompiled header of Microsoft's compiler that it
# does not ship and needs nothing from: an empty one stands in.
build_zxcvbn() {
  local tree=$1 version=$2 started=$SECONDS work=$sources/zxcvbn-build
  say "building zxcvbn-c $version"
  rm -rf "$work"
  cp -r "$tree" "$work"
  : >"$work/stdafx.h"
  (cd "$work" && make dict-src.h CXX=g++ >make.log 2>&1 &&
    $host-gcc-posix -I. -O2 -c zxcvbn.c -o zxcvbn.o >>make.log 2>&1 &&
    $host-ar rcs libzxcvbn.a zxcvbn.o) ||
    { say "zxcvbn-c failed; see $work/make.log"; return 1; }
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$work/zxcvbn.h" "$prefix/include/"
  cp "$work/libzxcvbn.a" "$prefix/lib/"
  echo "$version" >"$prefix/.zxcvbn-c-built-from"
  say "zxcvbn-c built in $((SECONDS - started)) s"
}

add_source_entries
mkdir -p "$prefix"
build_newest libsodium build_libsodium
build_newest openssl build_libcrypto
# A source that cannot be fetched leaves the meter out; one fetched that does
# not build is a fault to fix.
zxcvbn=0
build_newest zxcvbn-c build_zxcvbn || zxcvbn=$?
case $zxcvbn in
  0) ;;
  2) rm -f "$prefix/lib/libzxcvbn.a" "$prefix/include/zxcvbn.h" "$prefix/.zxcvbn-c-built-from"
     say "the Windows build goes without the password meter: zxcvbn-c's source could not be fetched" ;;
  *) exit 1 ;;
esac
echo "$prefix"

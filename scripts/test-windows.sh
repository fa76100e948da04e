#!/usr/bin/env bash
# Builds Quillock for Windows with MinGW-w64, runs its tests under Wine with
# no display, and checks that the Linux and the Windows quillock-cli write
# the same legacy containers byte for byte and read each other's
# containers of every algorithm, the authenticated format included.
#
#   scripts/test-windows.sh             engine, jobs, shred, CLI, cross-check, desktop
#   scripts/test-windows.sh --no-desktop   everything but the desktop program
#
# The Windows build of Qt is not among Debian's packages; a ready one is
# unpacked into the build folder from QUILLOCK_QT_MINGW_ARCHIVE (default: the
# shared folder beside the checkout, ../shared/windows, or the folder
# QUILLOCK_WINDOWS_SHARED names). Where there is none, as in a fresh clone
# with nothing beside it, the desktop program is left out and the reason is
# printed; everything else runs. libsodium, OpenSSL and zxcvbn-c are
# cross-built from Debian's source packages by
# scripts/build-windows-crypto.sh, once. Exits non-zero when any test failed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLOCK_WINDOWS_BUILD:-$root/build-windows}
linux_build=${QUILLOCK_LINUX_BUILD:-$root/build}
desktop=1
[ "${1:-}" = "--no-desktop" ] && desktop=0
started=$SECONDS

"$root/scripts/install-deps.sh" windows

source "$root/scripts/windows-qt.sh"
qt_archive=$(find_qt_archive "$root")
desktop_skipped=""
if [ "$desktop" = 1 ] && [ ! -f "$qt_archive" ]; then
  if [ -n "${QUILLOCK_QT_MINGW_ARCHIVE:-}" ]; then
    # Named on purpose: a wrong name is a mistake to report, not to pass over.
    echo "test-windows.sh: QUILLOCK_QT_MINGW_ARCHIVE names no file: $QUILLOCK_QT_MINGW_ARCHIVE" >&2
    exit 2
  fi
  desktop=0
  desktop_skipped="no Windows build of Qt beside the checkout (../shared/windows/qt6.4.2-mingw-w64.tar.xz;\
 QUILLOCK_WINDOWS_SHARED or QUILLOCK_QT_MINGW_ARCHIVE name another)"
  echo "test-windows.sh: the desktop program is left out: $desktop_skipped"
fi

mkdir -p "$build"
toolchain=$root/cmake/mingw-w64-x86_64.cmake
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
# Only Windows libraries may be found: no Linux .pc file leaks into the cross build.
export PKG_CONFIG_LIBDIR=/usr/x86_64-w64-mingw32/lib/pkgconfig
jobs=${QUILLOCK_BUILD_JOBS:-2}

step() { printf '\n== %s (%ds)\n' "$1" $((SECONDS - started)); }

# ---- GoogleTest, built with the same compiler --------------------------------
step "GoogleTest for Windows"
if [ ! -f "$build/googletest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" -DCMAKE_INSTALL_PREFIX="$build/googletest" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  ninja -C "$build/googletest-build" -j"$jobs" install >/dev/null
fi
prefixes=$build/googletest

# ---- libsodium and libcrypto for Windows, from Debian's sources ------------------
step "libsodium and OpenSSL for Windows"
crypto_started=$SECONDS
crypto=$("$root/scripts/build-windows-crypto.sh" | tail -n 1)
echo "ready in $((SECONDS - crypto_started)) s: $crypto"
prefixes=$prefixes:$crypto
export PKG_CONFIG_LIBDIR=$crypto/lib/pkgconfig:$PKG_CONFIG_LIBDIR
meter=ON
if [ ! -f "$crypto/lib/libzxcvbn.a" ]; then
  meter=OFF
  echo "the password meter is left out of the Windows build: zxcvbn-c's source could not be had"
fi

# ---- Qt for Windows, unpacked into the build folder ---------------------------
qt_options=(-DQUILLOCK_GUI=OFF)
if [ "$desktop" = 1 ]; then
  step "Qt for Windows"
  unpack_qt "$qt_archive" "$build"
  prefixes=$prefixes:$build/qt6-mingw
  qt_options=(-DQUILLOCK_GUI=ON -DCMAKE_PREFIX_PATH="$build/qt6-mingw" -DQT_HOST_PATH=/usr
              -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
fi
export MINGW_PREFIXES=$prefixes

# ---- the cross build ------------------------------------------------------------
step "cross build"
cmake -S "$root" -B "$build/quillock" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  "${launcher[@]}" -DQUILLOCK_TESTS=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  -DQUILLOCK_AUTHENTICATED_FORMAT=ON -DOPENSSL_ROOT_DIR="$crypto" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DQUILLOCK_PASSWORD_METER="$meter" "${qt_options[@]}" >/dev/null
# A program that does not compile for Windows is reported and counted as a
# failure; the others still run.
build_failed=0
ninja -C "$build/quillock" -j"$jobs" -k 0 2>&1 | tail -n 30 || build_failed=1

step "Linux quillock-cli for the cross-check"
# The Linux build finds the Linux libraries: the cross build's pkg-config
# folder is not for it.
if [ ! -f "$linux_build/build.ninja" ]; then
  env -u PKG_CONFIG_LIBDIR cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
env -u PKG_CONFIG_LIBDIR ninja -C "$linux_build" -j"$jobs" quillock-cli

# ---- Wine, headless ---------------------------------------------------------------
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPATH="$build/qt6-mingw/bin;$runtime;/usr/x86_64-w64-mingw32/lib"
unset DISPLAY
# One server for every test process; its output must not hold ours open.
wineserver -p >/dev/null 2>&1 </dev/null &
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

# A Linux path as the Windows programs name it. A new prefix maps drive Z: to
# the Linux root; spelling it here spares a Wine process per path (winepath),
# and each process Wine starts under load is one more that can be lost.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

results=$build/results
rm -rf "$results"
mkdir -p "$results"
total_passed=0 total_failed=0 total_skipped=0

# Counts one test program's XML report: a skipped test is never a pass.
count() {
  python3 - "$1" <<'EOF'
import sys, xml.etree.ElementTree as tree
passed = failed = skipped = 0
try:
    cases = tree.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, tree.ParseError):
    cases = []
for case in cases:
    if case.get("name") in ("initTestCase", "cleanupTestCase"):
        continue  # Qt Test's set-up steps are no tests of their own
    if case.find("failure") is not None or case.find("error") is not None:
        failed += 1
        print("  FAILED:", case.get("classname"), case.get("name"), file=sys.stderr)
        # What the test said, so a failure in CI can be read from its log alone.
        for problem in list(case.iter("failure")) + list(case.iter("error")):
            said = (problem.get("message") or problem.text or "").strip()
            for line in said.splitlines()[:12]:
                print("    " + line[:300], file=sys.stderr)
    elif case.get("result") == "skipped" or case.find("skipped") is not None or case.get("status") == "notrun":
        skipped += 1
    else:
        passed += 1
print(passed, failed, skipped)
EOF
}

# Why each test of a Qt Test program was skipped: under Wine its text output
# does not reach us, its JUnit report does.
skip_reasons() {
  python3 - "$1" <<'EOF'
import collections, sys, xml.etree.ElementTree as tree
try:
    cases = list(tree.parse(sys.argv[1]).getroot().iter("testcase"))
except (OSError, tree.ParseError):
    cases = []
reasons = collections.Counter()
for case in cases:
    skipped = case.find("skipped")
    if skipped is not None:
        reasons[case.get("name").split("(")[0] + ": " + (skipped.get("message") or "")] += 1
for reason, times in sorted(reasons.items()):
    print("%7d %s" % (times, reason))
EOF
}

record() {  # name, passed, failed, skipped, exit status
  local name=$1 passed=$2 failed=$3 skipped=$4 status=$5
  if [ "$status" != 0 ] && [ "$failed" = 0 ]; then failed=1; fi  # a crash or a failure outside a test
  printf '%-28s %4d passed %4d failed %4d skipped\n' "$name" "$passed" "$failed" "$skipped" | tee -a "$results/summary.txt"
  total_passed=$((total_passed + passed)) total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

step "engine, job, shred and CLI tests under Wine"
for program in test_base test_crypto test_aead test_age test_platform test_jobs test_shred test_cli; do
  exe=$build/quillock/tests/$program.exe
  if [ ! -f "$exe" ]; then
    echo "$program.exe was not built"
    record "$program" 0 1 0 1
    continue
  fi
  status=0
  wine "$exe" --gtest_output="xml:$(windows_path "$results/$program.xml")" >"$results/$program.log" 2>&1 || status=$?
  grep -E '^(Linux|Windows) only:|^Wine |^Not in this build:' "$results/$program.log" | sort | uniq -c || true
  read -r passed failed skipped < <(count "$results/$program.xml")
  record "$program" "$passed" "$failed" "$skipped" "$status"
done

# ---- containers written on one system and read on the other -----------------------
step "cross-check of containers between the Linux and the Windows CLI"
linux_cli=$linux_build/quillock-cli
windows_cli=$build/quillock/quillock-cli.exe
check=$build/crosscheck
rm -rf "$check"
mkdir -p "$check"
sizes=(0 1 7 8 9 15 16 17 1000 65536 100003)
crosscheck_failed=0 crosscheck_containers=0
# $'...' keeps the UTF-8 password independent of the locale the script runs in.
passwords=("correct horse battery staple" $'P\xc3\xa4ssw\xc3\xb6rd \xe5\xaf\x86\xe7\xa0\x81 \xd0\xba\xd0\xbb\xd1\x8e\xd1\x87')
for p in 0 1; do
  printf '%s\n' "${passwords[$p]}" >"$check/password-$p"
done
for size in "${sizes[@]}"; do
  head -c "$size" /dev/urandom >"$check/plain-$size"
done
# Each CLI decrypts the containers the other wrote (copied into the case's
# linux-reads and windows-reads folders) and must give back the plain files.
read_back_both_ways() {  # case folder, password file, what the containers are
  local case_dir=$1 password_file=$2 what=$3 size reader
  (cd "$case_dir/linux-reads" && "$linux_cli" decrypt -q --password-file "$password_file" ./*.enc) || true
  (cd "$case_dir/windows-reads" && wine "$windows_cli" decrypt -q --password-file \
    "$(windows_path "$password_file")" $(ls "$case_dir/windows-reads")) || true
  for size in "${sizes[@]}"; do
    for reader in linux-reads windows-reads; do
      if ! cmp -s "$check/plain-$size" "$case_dir/$reader/f$size.dec"; then
        echo "not read back: $what, $size bytes, by $reader"
        crosscheck_failed=$((crosscheck_failed + 1))
      fi
    done
  done
}
for algorithm in $(seq 0 12); do
  for p in 0 1; do
    case_dir=$check/a$algorithm-p$p
    mkdir -p "$case_dir/linux" "$case_dir/windows"
    for size in "${sizes[@]}"; do
      cp "$check/plain-$size" "$case_dir/linux/f$size"
      cp "$check/plain-$size" "$case_dir/windows/f$size"
    done
    password_file=$check/password-$p
    (cd "$case_dir/linux" && "$linux_cli" encrypt -q -a "$algorithm" --password-file "$password_file" f*) ||
      { echo "Linux encrypt failed: algorithm $algorithm password $p"; crosscheck_failed=$((crosscheck_failed + 1)); continue; }
    (cd "$case_dir/windows" && wine "$windows_cli" encrypt -q -a "$algorithm" --password-file \
      "$(windows_path "$password_file")" $(ls "$case_dir/windows")) ||
      { echo "Windows encrypt failed: algorithm $algorithm password $p"; crosscheck_failed=$((crosscheck_failed + 1)); continue; }
    # Each side decrypts the other's containers.
    mkdir -p "$case_dir/linux-reads" "$case_dir/windows-reads"
    for size in "${sizes[@]}"; do
      crosscheck_containers=$((crosscheck_containers + 1))
      if ! cmp -s "$case_dir/linux/f$size.enc" "$case_dir/windows/f$size.enc"; then
        echo "differ: algorithm $algorithm, password $p, $size bytes"
        crosscheck_failed=$((crosscheck_failed + 1))
      fi
      cp "$case_dir/windows/f$size.enc" "$case_dir/linux-reads/"
      cp "$case_dir/linux/f$size.enc" "$case_dir/windows-reads/"
    done
    read_back_both_ways "$case_dir" "$password_file" "algorithm $algorithm, password $p"
  done
done
# The authenticated format: every container has its own random salt and nonce,
# so the two CLIs cannot agree byte for byte (its bytes are pinned by
# test_aead's known answers, which run under Wine above). Here each side reads
# what the other wrote, the Windows CLI writes the format when no algorithm is
# given, and a container with one byte changed is refused by both: exit 1, and
# no output left behind.
aead_containers=0
for p in 0 1; do
  case_dir=$check/aead-p$p
  mkdir -p "$case_dir/linux" "$case_dir/windows" "$case_dir/linux-reads" "$case_dir/windows-reads"
  for size in "${sizes[@]}"; do
    cp "$check/plain-$size" "$case_dir/linux/f$size"
    cp "$check/plain-$size" "$case_dir/windows/f$size"
  done
  password_file=$check/password-$p
  (cd "$case_dir/linux" && "$linux_cli" encrypt -q -a aead --kdf interactive --password-file "$password_file" f*) ||
    { echo "Linux encrypt failed: aead, password $p"; crosscheck_failed=$((crosscheck_failed + 1)); continue; }
  (cd "$case_dir/windows" && wine "$windows_cli" encrypt -q --kdf interactive --password-file \
    "$(windows_path "$password_file")" $(ls "$case_dir/windows")) ||
    { echo "Windows encrypt failed: default algorithm, password $p"; crosscheck_failed=$((crosscheck_failed + 1)); continue; }
  for size in "${sizes[@]}"; do
    aead_containers=$((aead_containers + 1))
    if ! "$linux_cli" info "$case_dir/windows/f$size.enc" | grep -q 'authenticated container (format 1)'; then
      echo "the Windows CLI's default is not the authenticated format: password $p, $size bytes"
      crosscheck_failed=$((crosscheck_failed + 1))
    fi
    if cmp -s "$case_dir/linux/f$size.enc" "$case_dir/windows/f$size.enc"; then
      echo "same bytes from both sides (salt and nonce not random?): password $p, $size bytes"
      crosscheck_failed=$((crosscheck_failed + 1))
    fi
    cp "$case_dir/windows/f$size.enc" "$case_dir/linux-reads/"
    cp "$case_dir/linux/f$size.enc" "$case_dir/windows-reads/"
  done
  read_back_both_ways "$case_dir" "$password_file" "aead, password $p"
done

# Flips one byte of a container: in the header, in the first chunk, or in the
# last byte (the final chunk's tag).
flip_byte() {  # container, offset
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 0x5a)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
aead_refused=0
for writer in linux windows; do
  source=$check/aead-p1/$writer/f100003.enc
  [ -f "$source" ] || continue
  length=$(stat -c %s "$source")
  for offset in 20 200 $((length - 1)); do
    for reader in linux windows; do
      dir=$check/tampered-$writer-$offset-$reader
      mkdir -p "$dir"
      cp "$source" "$dir/f.enc"
      flip_byte "$dir/f.enc" "$offset"
      status=0
      if [ "$reader" = linux ]; then
        (cd "$dir" && "$linux_cli" decrypt -q --password-file "$check/password-1" f.enc) >/dev/null 2>&1 || status=$?
      else
        (cd "$dir" && wine "$windows_cli" decrypt -q --password-file "$(windows_path "$check/password-1")" f.enc) \
          >/dev/null 2>&1 || status=$?
      fi
      if [ "$status" = 1 ] && [ "$(ls "$dir")" = f.enc ]; then
        aead_refused=$((aead_refused + 1))
      else
        echo "changed byte $offset of a $writer container: $reader exited $status, left: $(ls "$dir" | tr '\n' ' ')"
        crosscheck_failed=$((crosscheck_failed + 1))
      fi
    done
  done
done

# A name beyond ASCII given on the command line: the Windows CLI must find the
# file and write its container under the same name plus ".enc".
unicode_dir=$check/unicode
mkdir -p "$unicode_dir"
unicode_name=$'Gr\xc3\xbc\xc3\x9fe \xe6\x96\x87\xe4\xbb\xb6 \xd0\xba\xd0\xbe\xd1\x82.txt'
cp "$check/plain-1000" "$unicode_dir/$unicode_name"
(cd "$unicode_dir" && wine "$windows_cli" encrypt -q -a 7 --password-file "$(windows_path "$check/password-1")" \
  "$unicode_name") || true
if [ -f "$unicode_dir/$unicode_name.enc" ] &&
   (cd "$unicode_dir" && "$linux_cli" decrypt -q --password-file "$check/password-1" "$unicode_name.enc") &&
   cmp -s "$check/plain-1000" "$unicode_dir/$unicode_name.dec"; then
  echo "non-ASCII file name through the Windows CLI: passed"
else
  echo "non-ASCII file name through the Windows CLI: FAILED (found: $(ls "$unicode_dir" | tr '\n' '|'))"
  crosscheck_failed=$((crosscheck_failed + 1))
fi

# age files both ways: each CLI encrypts to the other's recipient (binary and
# armored) and to a passphrase, and the other decrypts; a key file made by
# the Windows CLI serves the Linux one and the other way round.
age_dir=$check/age
rm -rf "$age_dir" && mkdir -p "$age_dir"
age_files=0
"$linux_cli" keygen -o "$age_dir/linux-key.txt" 2>/dev/null
(cd "$age_dir" && wine "$windows_cli" keygen -o windows-key.txt 2>/dev/null) || true
linux_recipient=$("$linux_cli" keygen -y "$age_dir/linux-key.txt")
windows_recipient=$("$linux_cli" keygen -y "$age_dir/windows-key.txt" 2>/dev/null || true)
for size in 0 65536 200000; do
  head -c "$size" /dev/urandom >"$age_dir/plain-$size"
  for kind in binary armored passphrase; do
    case $kind in
      binary) to_windows=(--recipient "$windows_recipient"); to_linux=(--recipient "$linux_recipient") ;;
      armored) to_windows=(--recipient "$windows_recipient" --armor); to_linux=(--recipient "$linux_recipient" --armor) ;;
      passphrase) to_windows=(-a age --password-file "$check/password-1"); to_linux=("${to_windows[@]}") ;;
    esac
    # Linux writes, Windows reads.
    "$linux_cli" encrypt -q "${to_windows[@]}" -o "$age_dir/l-$kind-$size.age" "$age_dir/plain-$size" &&
      (cd "$age_dir" && wine "$windows_cli" decrypt -q -i windows-key.txt --password-file \
        "$(windows_path "$check/password-1")" -o "w-out-$kind-$size" "l-$kind-$size.age") &&
      cmp -s "$age_dir/plain-$size" "$age_dir/w-out-$kind-$size" ||
      { echo "age $kind, $size bytes: the Windows CLI did not read the Linux CLI's file"; crosscheck_failed=$((crosscheck_failed + 1)); }
    # Windows writes, Linux reads.
    to_linux_windows=("${to_linux[@]}")
    [ "$kind" = passphrase ] && to_linux_windows=(-a age --password-file "$(windows_path "$check/password-1")")
    (cd "$age_dir" && wine "$windows_cli" encrypt -q "${to_linux_windows[@]}" -o "w-$kind-$size.age" "plain-$size") &&
      "$linux_cli" decrypt -q -i "$age_dir/linux-key.txt" --password-file "$check/password-1" \
        -o "$age_dir/l-out-$kind-$size" "$age_dir/w-$kind-$size.age" &&
      cmp -s "$age_dir/plain-$size" "$age_dir/l-out-$kind-$size" ||
      { echo "age $kind, $size bytes: the Linux CLI did not read the Windows CLI's file"; crosscheck_failed=$((crosscheck_failed + 1)); }
    age_files=$((age_files + 2))
  done
done

echo "cross-check: $crosscheck_containers legacy container pairs byte for byte (13 algorithms, ${#sizes[@]} sizes," \
     "ASCII and UTF-8 passwords), $aead_containers authenticated container pairs read both ways (the Windows" \
     "default), $aead_refused of 12 readings of a changed container refused, $age_files age files read across" \
     "(recipients binary and armored, passphrase); $crosscheck_failed problems" \
  | tee -a "$results/summary.txt"

# Starts quillock.exe on the Windows platform plugin on a virtual X screen,
# waits for its main window and captures the screen.
screenshot_of_main_window() {
  local display=:$((90 + RANDOM % 100)) shot=$root/docs/screenshot-windows.png
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  sleep 2
  DISPLAY=$display wine "$build/quillock/quillock.exe" >"$results/quillock.log" 2>&1 &
  local program=$!
  local shown=0
  for _ in $(seq 1 60); do
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Quillock'; then shown=1; break; fi
    sleep 1
  done
  if [ "$shown" = 1 ]; then
    sleep 3
    local window
    window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Quillock/ {print $1; exit}')
    DISPLAY=$display import -window "$window" "$shot"
  fi
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  [ "$shown" = 1 ] && echo "main window shown; screenshot in docs/screenshot-windows.png"
}

# ---- the desktop program ------------------------------------------------------------
if [ "$desktop" = 1 ]; then
  step "Qt Test programs under Wine (offscreen)"
  export WINEQT_QPA_PLATFORM=offscreen
  # The offscreen platform on Windows reads fonts from a folder only; without
  # them no text has a size and layouts cannot be checked. It takes its
  # default face from what the folder holds, and of the whole DejaVu folder
  # that is DejaVu Math TeX Gyre, a wide mathematical face that made every
  # dialog wider than it is anywhere else. A folder of the Sans faces (and
  # Mono, for fixed-width text) gives it DejaVu Sans, the face the Linux
  # runs get as fontconfig's sans-serif.
  fonts=$build/fonts
  rm -rf "$fonts"
  mkdir -p "$fonts"
  for face in DejaVuSans DejaVuSans-Bold DejaVuSans-Oblique DejaVuSans-BoldOblique \
              DejaVuSansMono DejaVuSansMono-Bold DejaVuSansMono-Oblique DejaVuSansMono-BoldOblique; do
    cp "/usr/share/fonts/truetype/dejavu/$face.ttf" "$fonts/"
  done
  WINEQT_QPA_FONTDIR=$(windows_path "$fonts")
  export WINEQT_QPA_FONTDIR
  for exe in "$build"/quillock/tests/gui/*_test.exe; do
    [ -f "$exe" ] || continue
    name=$(basename "$exe" .exe)
    # Each program starts from an empty store: the registry keys the program
    # keeps its settings under (the settings key follows the program's name).
    for key in 'HKCU\Quillock' "HKCU\\Software\\$name" \
               'HKCU\Software\Classes\CLSID\{5D444C5D-6C4E-43e2-8D18-4759B3BA776C}'; do
      wine reg delete "$key" /f >/dev/null 2>&1 || true
    done
    status=0
    # Qt Test's JUnit report counts like GoogleTest's; each program runs alone.
    timeout 600 wine "$exe" -o "$(windows_path "$results/$name.xml"),junitxml" -o -,txt \
      >"$results/$name.log" 2>&1 || status=$?
    skip_reasons "$results/$name.xml"
    read -r passed failed skipped < <(count "$results/$name.xml")
    record "$name" "$passed" "$failed" "$skipped" "$status"
  done
  unset WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR

  step "the main window under Wine on a virtual screen"
  screenshot_of_main_window || { echo "the main window did not start under Wine"; total_failed=$((total_failed + 1)); }
fi

[ -z "$desktop_skipped" ] || echo "desktop program: not tested, $desktop_skipped" | tee -a "$results/summary.txt"
[ "$build_failed" = 0 ] || { echo "some targets did not build for Windows (see above)"; total_failed=$((total_failed + 1)); }
printf '\nWindows tests: %d passed, %d failed, %d skipped; cross-check problems: %d; %d s\n' \
  "$total_passed" "$total_failed" "$total_skipped" "$crosscheck_failed" $((SECONDS - started)) \
  | tee -a "$results/summary.txt"
[ "$total_failed" = 0 ] && [ "$crosscheck_failed" = 0 ]

#!/usr/bin/env bash
# Makes the Windows release: a zip with quillock.exe and quillock-cli.exe, the
# Qt and MinGW runtime DLLs they load and the Qt plugins beside them, and a
# SHA-256 checksum file next to the zip.
#
#   scripts/release-windows.sh [output folder]      (default: dist/)
#
# Cross-builds with MinGW-w64 against the Windows build of Qt that
# scripts/test-windows.sh uses (QUILLOCK_QT_MINGW_ARCHIVE, or the shared
# folder beside the checkout), unpacked into the build folder, and against
# the static libsodium and libcrypto scripts/build-windows-crypto.sh makes
# from Debian's source packages: the authenticated format needs no DLL.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLOCK_WINDOWS_BUILD:-$root/build-windows}
out=${1:-$root/dist}
"$root/scripts/install-deps.sh" windows

source "$root/scripts/windows-qt.sh"
qt_archive=$(find_qt_archive "$root")
[ -f "$qt_archive" ] || { echo "release-windows.sh: set QUILLOCK_QT_MINGW_ARCHIVE to the Windows build of Qt" >&2; exit 2; }
qt=$build/qt6-mingw
unpack_qt "$qt_archive" "$build"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
crypto=$("$root/scripts/build-windows-crypto.sh" | tail -n 1)
# A release is the whole program: the password meter included.
[ -f "$crypto/lib/libzxcvbn.a" ] ||
  { echo "release-windows.sh: zxcvbn-c was not built for Windows (see above); a release needs the password meter" >&2; exit 2; }
export PKG_CONFIG_LIBDIR=$crypto/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig MINGW_PREFIXES=$qt:$crypto
cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" -DQUILLOCK_TESTS=OFF -DQUILLOCK_AUTHENTICATED_FORMAT=ON \
  -DOPENSSL_ROOT_DIR="$crypto" -DOPENSSL_USE_STATIC_LIBS=ON -DQUILLOCK_PASSWORD_METER=ON \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
ninja -C "$build/release" -j"${QUILLOCK_BUILD_JOBS:-2}" quillock quillock-cli

version=$(sed -n 's/^set(QUILLOCK_FILE_VERSION "\(.*\)")/\1/p' "$root/CMakeLists.txt")
name=quillock-$version-windows-x64
stage=$build/$name
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats"
x86_64-w64-mingw32-strip -o "$stage/quillock.exe" "$build/release/quillock.exe"
x86_64-w64-mingw32-strip -o "$stage/quillock-cli.exe" "$build/release/quillock-cli.exe"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/"*.dll "$stage/styles/"
cp "$qt/plugins/imageformats/"*.dll "$stage/imageformats/"

# Every DLL the programs and plugins load that is not part of Windows itself,
# found by following their imports through Qt's and MinGW's folders.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
search=("$qt/bin" "$runtime" /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$stage"/*.exe "$stage"/*/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
  binary=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$binary"); do
    [ -f "$stage/$dll" ] && continue
    for folder in "${search[@]}"; do
      if [ -f "$folder/$dll" ]; then
        cp "$folder/$dll" "$stage/"
        pending+=("$stage/$dll")
        break
      fi
    done
  done
done

# libsodium and libcrypto are inside the programs, never DLLs beside them.
for program in "$stage"/*.exe; do
  if imports "$program" | grep -Eiq 'sodium|libcrypto|libssl'; then
    echo "release-windows.sh: $(basename "$program") loads a libsodium or OpenSSL DLL:" \
      "$(imports "$program" | tr '\n' ' ')" >&2
    exit 1
  fi
done

mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$build" && zip -qr9 "$out/$name.zip" "$name")
(cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "$out/$name.zip"
ls "$stage" | sed 's/^/  /'
cat "$out/$name.zip.sha256"

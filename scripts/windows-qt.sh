# Sourced by test-windows.sh and release-windows.sh: where the Windows build
# of Qt is, and unpacking it into the build folder. It is not among Debian's
# packages; a ready one is kept in the shared folder beside the checkout
# (../shared/windows, or the folder QUILLOCK_WINDOWS_SHARED names), or named
# by QUILLOCK_QT_MINGW_ARCHIVE.

# Prints the archive's path, or nothing when there is none.
find_qt_archive() {  # checkout root
  if [ -n "${QUILLOCK_QT_MINGW_ARCHIVE:-}" ]; then
    echo "$QUILLOCK_QT_MINGW_ARCHIVE"
    return
  fi
  local candidate candidates=("$1/../shared/windows" "$1/../../shared/windows")
  [ -n "${QUILLOCK_WINDOWS_SHARED:-}" ] && candidates=("$QUILLOCK_WINDOWS_SHARED")
  for candidate in "${candidates[@]}"; do
    if [ -f "$candidate/qt6.4.2-mingw-w64.tar.xz" ]; then
      echo "$candidate/qt6.4.2-mingw-w64.tar.xz"
      return
    fi
  done
}

# Unpacks the archive as <build>/qt6-mingw, again only when the archive changed.
unpack_qt() {  # archive, build folder
  local archive=$1 build=$2 stamp=$2/qt6-mingw/.unpacked-from
  mkdir -p "$build"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(stat -c '%n %s %Y' "$archive")" ]; then
    rm -rf "$build/qt6-mingw"
    tar -xJf "$archive" -C "$build"
    stat -c '%n %s %Y' "$archive" >"$stamp"
  fi
}

#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks it as a Linux desktop and
# Debian see it: every file in its place, the menu entry and the metainfo
# valid, the man pages clean, the completions found and working, the installed
# quillock-cli passing its self-test; then builds the .deb and checks its files
# and its Depends.
#
# Usage: scripts/test-package.sh BUILD_DIR
# Exit status: 0 every check passed; 1 a check failed; 77 none failed but one
# was skipped (ctest reports that as skipped: a skip never counts as a pass).
set -uo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
app=example.quillock.Quillock
icon_sizes=(16 22 24 32 48 64 128 256)

failures=0
skips=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
skip() { echo "SKIP  $*"; skips=$((skips + 1)); }
# need TOOL PACKAGE: true when TOOL is there, otherwise a skip naming its package.
need() {
  command -v "$1" >/dev/null && return 0
  skip "$1 is missing (Debian package $2, installed by scripts/install-deps.sh): its checks did not run"
  return 1
}
check() { # check DESCRIPTION COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/usr
cli=$prefix/bin/quillock-cli
gui=false
grep -q "$app.desktop" "$build/packaging/cmake_install.cmake" 2>/dev/null && gui=true

# The files an install holds, relative to the prefix.
expected_files() {
  echo bin/quillock-cli
  echo share/man/man1/quillock-cli.1
  echo share/bash-completion/completions/quillock-cli
  echo share/zsh/vendor-completions/_quillock-cli
  echo share/fish/vendor_completions.d/quillock-cli.fish
  $gui || return 0
  echo bin/quillock
  echo share/man/man1/quillock.1
  echo share/applications/$app.desktop
  echo share/metainfo/$app.metainfo.xml
  echo share/icons/hicolor/scalable/apps/$app.svg
  for size in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${size}x$size/apps/$app.png"; done
}

# compare_lists WHAT EXPECTED ACTUAL: both sorted lists of names.
compare_lists() {
  local missing extra
  missing=$(comm -23 <(echo "$2") <(echo "$3"))
  extra=$(comm -13 <(echo "$2") <(echo "$3"))
  [ -z "$missing" ] || fail "$1: missing: $(tr '\n' ' ' <<<"$missing")"
  [ -z "$extra" ] || fail "$1: not expected: $(tr '\n' ' ' <<<"$extra")"
  [ -n "$missing$extra" ] || pass "$1: exactly the expected files"
}

check_install() {
  if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    fail "cmake --install (build quillock and quillock-cli first)"
    return 1
  fi
  pass "cmake --install into a scratch prefix"
  compare_lists "installed files" "$(expected_files | sort)" "$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
  local program
  for program in "$prefix"/bin/*; do
    check "$(basename "$program") is executable" test -x "$program"
    # An installed program must not find its libraries through the build folder.
    if readelf -d "$program" | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
      fail "$(basename "$program") refers to the build folder in its library path"
    fi
    if ldd "$program" | grep -q 'not found'; then
      fail "$(basename "$program") has libraries that are not found: $(ldd "$program" | grep 'not found')"
    fi
  done
}

check_icons() {
  $gui || return 0
  local size png
  for size in "${icon_sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/$app.png
    check "icon ${size}x$size is a PNG of that size" grep -q "PNG image data, $size x $size" <(file -b "$png")
  done
  check "the scalable icon is SVG" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$app.svg"
}

check_desktop_entry() {
  $gui || return 0
  local entry=$prefix/share/applications/$app.desktop
  if need desktop-file-validate desktop-file-utils; then
    local report
    if ! report=$(desktop-file-validate "$entry" 2>&1) || grep -qE 'error:|warning:' <<<"$report"; then
      fail "desktop-file-validate: $report"
    else
      pass "desktop-file-validate${report:+ (hints only: $report)}"
    fi
  fi
  check "the entry opens files and folders with quillock" grep -qx 'Exec=quillock -- %F' "$entry"
  check "the entry offers itself for any file and for folders" \
    grep -qE '^MimeType=(.*;)?application/octet-stream;(.*;)?inode/directory;|^MimeType=(.*;)?inode/directory;(.*;)?application/octet-stream;' "$entry"
  local icon
  icon=$(sed -n 's/^Icon=//p' "$entry")
  check "the entry's icon \"$icon\" is installed" test -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
}

check_metainfo() {
  $gui || return 0
  local metainfo=$prefix/share/metainfo/$app.metainfo.xml
  if need appstreamcli appstream; then
    if appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1; then
      pass "appstreamcli validate --no-net"
    else
      fail "appstreamcli validate --no-net: $(cat "$scratch/appstream.log")"
    fi
  fi
  local version release
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
  check "the metainfo's newest release is the project's version ($version)" test "$release" = "$version"
  check "the metainfo launches the installed entry" grep -q "<launchable type=\"desktop-id\">$app.desktop<" "$metainfo"
}

# help_options: every --option and command that quillock-cli --help names.
help_options() { "$cli" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u; }
help_commands() { "$cli" --help | sed -n 's/^ *quillock-cli \([a-z][a-z]*\).*/\1/p' | sort -u; }

# help_algorithms: the words of --help that quillock-cli accepts as an
# algorithm name. A missing file is skipped (exit 1); an unknown name is a
# usage error (exit 2).
help_algorithms() {
  local word
  for word in $("$cli" --help | grep -oE '\b[a-z0-9]+\b' | grep -v '^[0-9]*$' | sort -u); do
    "$cli" encrypt -a "$word" "$scratch/no-such-file" </dev/null >/dev/null 2>&1
    [ $? -eq 1 ] && echo "$word"
  done
}

# covers WHAT FILE WORDS...: every word appears in the file as a whole word.
covers() {
  local what=$1 file=$2 word missing=()
  shift 2
  for word in "$@"; do grep -qwF -- "$word" "$file" || missing+=("$word"); done
  if [ ${#missing[@]} -eq 0 ]; then pass "$what"; else fail "$what: missing ${missing[*]}"; fi
}

check_man_pages() {
  need man man-db || return 0
  local page rendered=$scratch/man.txt
  local pages=(quillock-cli)
  $gui && pages+=(quillock)
  for page in "${pages[@]}"; do
    local file=$prefix/share/man/man1/$page.1
    # groff's "w" is every warning; its "all" leaves out undefined macros.
    if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$file" >"$rendered" 2>"$scratch/man.err" &&
      [ ! -s "$scratch/man.err" ] && [ -s "$rendered" ]; then
      pass "man --warnings=w -l $page.1 renders without warnings"
    else
      fail "man -l $page.1: $(cat "$scratch/man.err")"
    fi
    check "man finds $page in the installed manual" \
      test "$(MANPATH=$prefix/share/man man -w "$page" 2>/dev/null)" = "$file"
  done
  # Wide and unhyphenated, so that no name is broken across lines; runs of
  # spaces squeezed, since a justified line spreads a caption's words apart
  # (and on which lines it does changes with every line added above them).
  LC_ALL=C.UTF-8 MANWIDTH=200 MANROFFOPT=-rHY=0 man -l "$prefix/share/man/man1/quillock-cli.1" 2>/dev/null |
    tr -s ' ' >"$rendered"
  covers "quillock-cli.1 documents every command --help names" "$rendered" "${commands_named[@]}"
  covers "quillock-cli.1 documents every option --help names" "$rendered" "${options_named[@]}"
  covers "quillock-cli.1 documents the options and the algorithm being added" "$rendered" \
    --overwrite --force --kdf interactive moderate sensitive aead "AES-256 GCM + Argon2id (recommended)"
  covers "quillock-cli.1 documents every algorithm name --help names" "$rendered" "${algorithms_named[@]}"
}

# bash_complete WORDS...: what the installed bash completion offers for the
# last word, one per line, loaded the way bash-completion loads it.
bash_complete() {
  XDG_DATA_DIRS=$prefix/share BASH_COMPLETION_USER_DIR=$scratch/none bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion quillock-cli || exit 1
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quillock_cli
    printf "%s\n" "${COMPREPLY[@]}"' bash "$@"
}

check_bash_completion() {
  local file=$prefix/share/bash-completion/completions/quillock-cli
  check "bash registers the completion" grep -qx 'complete -F _quillock_cli quillock-cli' \
    <(bash -c 'source "$1"; complete -p quillock-cli' bash "$file" 2>&1)
  covers "the bash completion offers every option --help names" "$file" "${options_named[@]}"
  covers "the bash completion offers every command --help names" "$file" "${commands_named[@]}"
  covers "the bash completion offers every algorithm name --help names" "$file" "${algorithms_named[@]}"
  [ -f /usr/share/bash-completion/bash_completion ] ||
    { skip "bash-completion is missing (installed by scripts/install-deps.sh): loading from the standard place not checked"; return; }
  mkdir -p "$scratch/work/Reports" && touch "$scratch/work/Report one.txt"
  local cases=(
    "encrypt|quillock-cli enc"
    "--algorithm|quillock-cli encrypt --algo"
    "rijndael|quillock-cli encrypt -a ri"
    "aead|quillock-cli encrypt --algorithm = a"
    "shred|quillock-cli decrypt --source sh"
    "sensitive|quillock-cli encrypt --kdf s"
    "--yes|quillock-cli shred --y"
    "$scratch/work/Report one.txt|quillock-cli encrypt -r $scratch/work/Rep"
    "$scratch/work/Reports|quillock-cli decrypt -- $scratch/work/Rep"
  )
  local entry offered words
  for entry in "${cases[@]}"; do
    read -ra words <<<"${entry#*|}"
    offered=$(cd "$scratch/work" && bash_complete "${words[@]}")
    check "bash completes \"${entry#*|}\" with \"${entry%%|*}\"" grep -qxF -- "${entry%%|*}" <<<"$offered"
  done
  offered=$(bash_complete quillock-cli selftest "")
  check "bash offers nothing after selftest" test -z "$offered"
}

check_zsh_completion() {
  need zsh zsh || return 0
  local folder=$prefix/share/zsh/vendor-completions
  check "zsh reads the completion" zsh -n "$folder/_quillock-cli"
  check "zsh's compinit registers the completion from its folder" test \
    "$(zsh -f -c 'fpath=("$1" $fpath); autoload -U compinit; compinit -D -u; print -r -- ${_comps[quillock-cli]}' zsh "$folder")" = _quillock-cli
  covers "the zsh completion offers every option --help names" "$folder/_quillock-cli" "${options_named[@]}"
  covers "the zsh completion offers every algorithm name --help names" "$folder/_quillock-cli" "${algorithms_named[@]}"
}

check_fish_completion() {
  need fish fish || return 0
  local folder=$prefix/share/fish/vendor_completions.d
  # fish loads a command's completions only when the command is on the PATH.
  fish_complete() {
    # shellcheck disable=SC2016 # the $ words are fish's own
    PATH=$prefix/bin:$PATH XDG_CONFIG_HOME=$scratch/none XDG_DATA_HOME=$scratch/none \
      fish -c 'set fish_complete_path $argv[1] $fish_complete_path; complete -C $argv[2]' "$folder" "$1" | cut -f1
  }
  check "fish completes commands from its folder" grep -qx encrypt <(fish_complete "quillock-cli enc")
  local offered
  offered=$(fish_complete "quillock-cli encrypt --algorithm ")
  local name missing=()
  for name in "${algorithms_named[@]}" aead; do grep -qx "$name" <<<"$offered" || missing+=("$name"); done
  check "fish completes every algorithm name${missing:+ (missing ${missing[*]})}" test ${#missing[@]} -eq 0
  check "fish completes shred's --yes" grep -qx -- --yes <(fish_complete "quillock-cli shred --y")
}

check_installed_cli() {
  if "$cli" selftest >"$scratch/selftest.log" 2>&1; then
    pass "the installed quillock-cli selftest passes"
  else
    fail "the installed quillock-cli selftest: $(cat "$scratch/selftest.log")"
  fi
}

# The .deb, built from the same install rules into the scratch folder.
check_deb() {
  need cpack cmake && need dpkg-deb dpkg && need dpkg-shlibdeps dpkg-dev || return 0
  if ! (cd "$build" && cpack -G DEB -B "$scratch/deb") >"$scratch/cpack.log" 2>&1; then
    fail "cpack -G DEB: $(cat "$scratch/cpack.log")"
    return
  fi
  local debs=("$scratch"/deb/quillock_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack -G DEB made no quillock_*.deb: $(ls "$scratch/deb")"
    return
  fi
  local deb=${debs[0]}
  pass "cpack -G DEB made $(basename "$deb")"
  compare_lists "the .deb's files" "$(expected_files | sed 's|^|usr/|' | sort)" \
    "$(dpkg-deb -c "$deb" | grep '^-' | awk '{print $6}' | sed 's|^\./||' | sort)"

  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  check "Package is quillock" test "$(dpkg-deb -f "$deb" Package)" = quillock
  check "Version is the project's ($version)" test "$(dpkg-deb -f "$deb" Version)" = "$version"
  check "Architecture is this machine's" test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"
  check "Maintainer is set" test -n "$(dpkg-deb -f "$deb" Maintainer)"

  # Every library the programs load directly must come from a package in Depends.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  check "Depends is declared" test -n "$depends"
  dpkg-deb -x "$deb" "$scratch/root"
  local program library path owner
  for program in "$scratch"/root/usr/bin/*; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
      # ldd names the dynamic loader by its path alone, the others as "name => path".
      path=$(ldd "$program" | awk -v lib="$library" '$1 == lib {print $3} $2 != "=>" && $1 ~ "/" lib "$" {print $1}')
      # With /usr merged, dpkg knows a library by one of its two names only.
      local real
      real=$(realpath "$path")
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$real" 2>/dev/null ||
        dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null)
      owner=${owner%%:*}
      if [ -z "$owner" ]; then
        fail "$(basename "$program") needs $library, which no package provides"
      elif grep -qx "$owner" <<<"$depends"; then
        pass "$(basename "$program") needs $library: $owner is in Depends"
      else
        fail "$(basename "$program") needs $library from $owner, which is not in Depends"
      fi
    done
  done

  # What apt would install on a system that has nothing yet: every dependency
  # must come from the archive. apt only reads its package lists here.
  if [ -z "$(ls /var/lib/apt/lists/*_Packages* 2>/dev/null)" ]; then
    skip "apt has no package lists (apt-get update): installing on a clean system not simulated"
    return
  fi
  : >"$scratch/empty-status"
  if apt-get -s -o Dir::State::status="$scratch/empty-status" -o Debug::NoLocking=1 \
    install --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 &&
    grep -q '^Conf quillock ' "$scratch/apt.log"; then
    pass "apt install of the .deb on an empty system resolves every dependency"
  else
    fail "apt install of the .deb on an empty system: $(tail -20 "$scratch/apt.log")"
  fi
}

check_install || exit 1
# What the installed quillock-cli says of itself; the man page and the
# completions must cover all of it.
mapfile -t commands_named < <(help_commands)
mapfile -t options_named < <(help_options)
mapfile -t algorithms_named < <(help_algorithms)
check "quillock-cli --help names commands, options and algorithms" \
  test ${#commands_named[@]} -gt 0 -a ${#options_named[@]} -gt 0 -a ${#algorithms_named[@]} -gt 0
check_icons
check_desktop_entry
check_metainfo
check_man_pages
check_bash_completion
check_zsh_completion
check_fish_completion
check_installed_cli
check_deb

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed, $skips skipped"
  exit 1
elif [ "$skips" -gt 0 ]; then
  echo "$skips check(s) skipped, none failed: not a pass"
  exit 77
fi
echo "every check passed"

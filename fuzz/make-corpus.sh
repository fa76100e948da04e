#!/usr/bin/env bash
# Writes the seed corpus in fuzz/corpus/: a few small inputs per target.
# The legacy containers are made by build/quillock-cli with the password the
# target decrypts with ("fuzz"); the authenticated containers' seeds are
# written by their target itself when scripts/fuzz.sh runs it.
set -euo pipefail
cd "$(dirname "$0")"
cli=../build/quillock-cli
[ -x "$cli" ] || { echo "build quillock-cli first (ninja -C build quillock-cli)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'fuzz\n' >"$work/pw"

out=corpus/legacy_container
rm -rf "$out" && mkdir -p "$out"
# A stream cipher, a 64-bit and a 128-bit block cipher, at sizes around a block.
for algorithm in rc4 blowfish rijndael; do
  for size in 0 7 33; do
    head -c "$size" /dev/zero | tr '\0' 'q' >"$work/p"
    "$cli" encrypt -q -a "$algorithm" --password-file "$work/pw" "$work/p" >/dev/null
    mv "$work/p.enc" "$out/$algorithm-$size"
  done
done
printf '##$99' >"$out/unknown-algorithm"
printf 'plain text, no container' >"$out/not-a-container"

out=corpus/settings_file
rm -rf "$out" && mkdir -p "$out"
printf '[Quillock\\Settings]\nFormVersion=0\ncmbAlgorithm_ItemIndex=7\nrdSource_ItemIndex=1\n' >"$out/main-window"
printf '\xef\xbb\xbf; by hand\r\n[Software\\quillock\\Settings]\r\n KeepDate_Checked = True \r\n' >"$out/hand-written"
printf '[Software\\Classes\\CLSID\\{5D444C5D-6C4E-43e2-8D18-4759B3BA776C}\\Version]\n1=\\x00\\xfe\\\\ab\\x20\n' >"$out/digest"
printf '[a]\nx=\\q\n' >"$out/broken-escape"

out=corpus/cli_options
rm -rf "$out" && mkdir -p "$out"
printf 'encrypt\0-a\0rijndael\0-s\0shred\0--keep-date\0--hidden\0-r\0--password-file\0pw\0--\0-file' >"$out/encrypt"
printf 'decrypt\0--source=delete\0-q\0a.enc' >"$out/decrypt"
printf 'shred\0-r\0-y\0folder' >"$out/shred"
printf 'info\0x' >"$out/info"
printf 'algorithms' >"$out/algorithms"

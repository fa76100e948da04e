#!/usr/bin/env bash
# Times whole files: quillock-cli encrypt and decrypt of one file next to cp,
# openssl enc -aes-128-cbc and gpg -c, with each one's peak memory; then
# every cipher through quillock-cli, held against its in-memory speed
# measured in elapsed time in turns with it, so that both meet the same load.
#   scripts/bench-files.sh [--size MiB] [--cipher-size MiB (0: skip)] [--repeat N]
# Results: docs/bench-files.tsv and docs/bench-files-ciphers.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
size=1024 cipher_size=512 repeat=3
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --cipher-size) cipher_size=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    *) echo "usage: $0 [--size MiB] [--cipher-size MiB] [--repeat N]" >&2; exit 2 ;;
  esac
done
build=${QUILLOCK_BENCH_BUILD:-build-bench}
if [ ! -x "$build/quillock-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_GUI=OFF -DQUILLOCK_TESTS=OFF \
    -DQUILLOCK_BENCH=ON > /dev/null
fi
ninja -C "$build" quillock-cli quillock-bench > /dev/null
cli=$(realpath "$build/quillock-cli")
bench=$(realpath "$build/quillock-bench")
mkdir -p docs
files_tsv=$(realpath docs)/bench-files.tsv
ciphers_tsv=$(realpath docs)/bench-files-ciphers.tsv

work=$(mktemp -d "${TMPDIR:-/tmp}/quillock-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'a benchmark password\n' > password
mkdir -m 700 gnupg

# Runs a command repeat times and prints the best wall time in seconds and
# the largest peak resident memory in KiB. Every run starts with no output of
# the one before (truncating a large file is work of its own) and with the
# dirty pages written out, so that one run's write-back does not slow the next;
# a pause lets the file system finish freeing (and discarding) the old blocks.
best_of() {
  local best="" peak=0 seconds kib
  for _ in $(seq "$repeat"); do
    rm -f out back plain.enc sealed.dec
    sync
    sleep 1
    /usr/bin/time -f '%e %M' -o timing "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    read -r seconds kib < timing
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $peak"
}

make_file() {  # name MiB
  head -c "$(( $2 * 1024 * 1024 ))" /dev/urandom > "$1"
}

report() {  # tool direction MiB seconds KiB
  local rate
  rate=$(awk "BEGIN{printf \"%.0f\", $3 / ($4 > 0 ? $4 : 0.001)}")
  printf '%-26s %-8s %8s s %8s MiB/s %8s MiB peak\n' "$1" "$2" "$4" "$rate" "$(( $5 / 1024 ))"
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$4" "$rate" "$5" >> "$out_tsv"
}

gpg_run=(gpg --homedir "$work/gnupg" --batch --yes --quiet --pinentry-mode loopback
         --passphrase-file password)

# ---- one file, every tool ---------------------------------------------------

make_file plain "$size"
cat plain > /dev/null
out_tsv=$files_tsv
printf 'tool\tdirection\tseconds\tmib_per_s\tpeak_kib\n' > "$out_tsv"
echo "$size MiB file, best of $repeat, warm page cache"

report "cp" copy "$size" $(best_of cp plain out)

report "quillock-cli (AES)" encrypt "$size" $(best_of "$cli" encrypt -q -a aes --password-file password plain)
mv plain.enc sealed.enc
report "quillock-cli (AES)" decrypt "$size" $(best_of "$cli" decrypt -q --password-file password sealed.enc)
rm -f sealed.enc sealed.dec

report "openssl enc -aes-128-cbc" encrypt "$size" \
  $(best_of openssl enc -aes-128-cbc -pbkdf2 -pass file:password -in plain -out out)
openssl enc -aes-128-cbc -pbkdf2 -pass file:password -in plain -out sealed.ossl
report "openssl enc -aes-128-cbc" decrypt "$size" \
  $(best_of openssl enc -d -aes-128-cbc -pbkdf2 -pass file:password -in sealed.ossl -out back)
rm -f sealed.ossl

report "gpg -c (AES-128)" encrypt "$size" \
  $(best_of "${gpg_run[@]}" --symmetric --cipher-algo AES --compress-algo none -o out plain)
"${gpg_run[@]}" --symmetric --cipher-algo AES --compress-algo none -o sealed.gpg plain
report "gpg -c (AES-128)" decrypt "$size" $(best_of "${gpg_run[@]}" --decrypt -o back sealed.gpg)
rm -f sealed.gpg plain

# ---- every cipher: file against memory --------------------------------------

[ "$cipher_size" -gt 0 ] || exit 0  # --cipher-size 0: the tools only

make_file plain "$cipher_size"
cat plain > /dev/null
out_tsv=$ciphers_tsv
printf 'tool\tdirection\tseconds\tmib_per_s\tpeak_kib\n' > "$out_tsv"
echo
echo "$cipher_size MiB file through quillock-cli, every cipher"
# No cipher can carry a file faster than the file system copies it, so a
# cipher faster in memory than cp is held against cp instead.
read -r copy_seconds _ <<< "$(best_of cp plain out)"
copy_rate=$(awk "BEGIN{printf \"%.0f\", $cipher_size / ($copy_seconds > 0 ? $copy_seconds : 0.001)}")
echo "cp of the same file: $copy_rate MiB/s"
memory_rate() {  # cipher-name direction: ours in memory, elapsed time, one measurement
  "$bench" --wall --repeat 1 --only "$1" --tsv memory.tsv > /dev/null
  awk -F'\t' -v d="$2" 'NR > 1 && ($2 == d || $2 == "both") {printf "%.0f", $3}' memory.tsv
}
# The file and the memory runs take turns, best of each kept, so that a spell
# of load from elsewhere meets both rather than one of them.
file_and_memory() {  # label direction command...
  local label=$1 direction=$2 best_file="" peak=0 best_memory=0 seconds kib memory
  shift 2
  for _ in $(seq "$repeat"); do
    read -r seconds kib <<< "$(repeat=1 best_of "$@")"
    if [ -z "$best_file" ] || awk "BEGIN{exit !($seconds < $best_file)}"; then best_file=$seconds; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
    memory=$(memory_rate "$label" "$direction")
    [ "$memory" -gt "$best_memory" ] && best_memory=$memory
  done
  echo "$best_file $peak $best_memory"
}
for entry in "blowfish:Blowfish" "twofish:Twofish" "cast256:CAST-256" "ice:ICE" "mars:MARS" \
             "misty1:MISTY1" "rc2:RC2 (1024)" "rc4:RC4" "rc6:RC6" "aes:AES-128" "tea:TEA" \
             "serpent:Serpent" "3des:3DES (2 keys)"; do
  name=${entry%%:*} label=${entry#*:}
  if ! "$cli" encrypt -q -a "$name" --password-file password plain 2> /dev/null; then
    echo "$label: not available in this build"
    continue
  fi
  mv plain.enc sealed.enc
  for direction in encrypt decrypt; do
    if [ "$direction" = encrypt ]; then
      read -r seconds kib memory <<< "$(file_and_memory "$label" "$direction" \
        "$cli" encrypt -q -a "$name" --password-file password plain)"
    else
      read -r seconds kib memory <<< "$(file_and_memory "$label" "$direction" \
        "$cli" decrypt -q --password-file password sealed.enc)"
    fi
    report "$label" "$direction" "$cipher_size" "$seconds" "$kib"
    file_rate=$(tail -1 "$out_tsv" | cut -f4)
    awk -v f="$file_rate" -v m="$memory" -v c="$copy_rate" 'BEGIN{
      if (m <= c) printf "    in memory %s MiB/s: the file runs at %.0f%% of it\n", m, 100 * f / m;
      else printf "    in memory %s MiB/s, above cp: the file runs at %.0f%% of cp\n", m, 100 * f / c }'
  done
  rm -f plain.enc sealed.enc sealed.dec
done

#!/usr/bin/env bash
# Times whole commands on one large file: quillock-cli with the authenticated
# container next to age -p and gpg -c with AES-256, and quillock-cli's age
# files to a recipient next to age -r / age -d -i, encrypting and
# decrypting. Each command also runs on an empty file with the same
# settings; that time (start-up and key derivation) is taken from the large
# file's to give the bulk speed alone. Last, the payload alone in memory
# against OpenSSL's AES-256-GCM on one core, and the age payload against
# libsodium's and OpenSSL's ChaCha20-Poly1305 on one core (quillock-aead-bench).
#   scripts/bench-aead.sh [--size MiB] [--repeat N] [--kdf interactive|moderate|sensitive] [--cpus LIST]
# Results: docs/bench-aead.tsv. The timings are wall time of the best of
# --repeat runs, with the file in the page cache, and the least processor
# time (user + system) of those runs. --cpus runs every command on those
# processors only (taskset -c LIST, e.g. 0,1: a two-core machine); the
# files go where TMPDIR says (/tmp by default; /dev/shm leaves the disk out).
set -euo pipefail
cd "$(dirname "$0")/.."
size=1024 repeat=3 kdf=moderate cpus=""
usage="usage: $0 [--size MiB] [--repeat N] [--kdf interactive|moderate|sensitive] [--cpus LIST]"
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --kdf) kdf=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
pinned=()
if [ -n "$cpus" ]; then
  command -v taskset > /dev/null || { echo "taskset is missing (util-linux)" >&2; exit 1; }
  pinned=(taskset -c "$cpus")
fi
for tool in age gpg python3 /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
build=${QUILLOCK_BENCH_BUILD:-build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_GUI=OFF -DQUILLOCK_TESTS=OFF \
    -DQUILLOCK_BENCH=ON > /dev/null
fi
ninja -C "$build" quillock-cli quillock-aead-bench > /dev/null
cli=$(realpath "$build/quillock-cli")
payload_bench=$(realpath "$build/quillock-aead-bench")
mkdir -p docs
out_tsv=$(realpath docs)/bench-aead.tsv

work=$(mktemp -d "${TMPDIR:-/tmp}/quillock-bench-aead-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'a benchmark password\n' > password
mkdir -m 700 gnupg

# age asks for its passphrase on a terminal only: this runs a command on a
# pseudo-terminal and answers each passphrase prompt (age asks twice when
# encrypting) with the password file's first line.
cat > with-passphrase.py <<'PY'
import os, pty, sys
password = open(sys.argv[1], "rb").readline().rstrip(b"\r\n")
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
seen = b""
while True:
    try:
        data = os.read(terminal, 4096)
    except OSError:  # the command closed the terminal: it has ended
        break
    if not data:
        break
    seen += data
    while (at := seen.lower().find(b"passphrase")) >= 0:
        os.write(terminal, password + b"\n")
        seen = seen[at + len(b"passphrase"):]
    seen = seen[-16:]  # a prompt split between two reads is still found
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
PY

# Runs a command repeat times and prints the best wall time in seconds, the
# largest peak resident memory in KiB and the least processor seconds (user
# + system). No run finds the output of the one before, and dirty pages are
# written out first so that one run's write-back does not slow the next.
best_of() {
  local best="" peak=0 cpu="" seconds kib user system
  for _ in $(seq "$repeat"); do
    rm -f out back plain.enc empty.enc plain-sealed.dec empty-sealed.dec
    sync
    sleep 1
    /usr/bin/time -f '%e %M %U %S' -o timing "${pinned[@]}" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    read -r seconds kib user system < timing
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
    seconds=$(awk "BEGIN{printf \"%.2f\", $user + $system}")
    if [ -z "$cpu" ] || awk "BEGIN{exit !($seconds < $cpu)}"; then cpu=$seconds; fi
  done
  echo "$best $peak $cpu"
}

# One row: the large file's time, the empty file's, and what is left for the bulk.
report() {  # tool direction seconds kib empty-seconds cpu-seconds
  local whole bulk_seconds bulk
  whole=$(awk "BEGIN{printf \"%.0f\", $size / ($3 > 0 ? $3 : 0.001)}")
  bulk_seconds=$(awk "BEGIN{d = $3 - $5; printf \"%.2f\", (d > 0.01 ? d : 0.01)}")
  bulk=$(awk "BEGIN{printf \"%.0f\", $size / $bulk_seconds}")
  printf '%-34s %-8s %7s s (empty %5s s) %6s MiB/s, bulk %6s MiB/s %6s MiB peak %6s s cpu\n' \
    "$1" "$2" "$3" "$5" "$whole" "$bulk" "$(( $4 / 1024 ))" "$6"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$5" "$bulk_seconds" "$whole" "$bulk" "$4" "$6" \
    >> "$out_tsv"
}

# Encrypts and decrypts the large and the empty file with one tool; the
# commands name their input and output through the words IN and OUT.
measure() {  # label encrypt-command... -- decrypt-command...
  local label=$1 encrypt=() decrypt=() seconds kib cpu empty_seconds
  shift
  while [ "$1" != "--" ]; do encrypt+=("$1"); shift; done
  shift
  decrypt=("$@")
  local name
  for name in plain empty; do
    "${encrypt[@]/#IN/$name}" > /dev/null 2>&1
    cp "$(sealed_name "$name")" "$name-sealed.enc"
  done
  read -r empty_seconds _ <<< "$(best_of "${encrypt[@]/#IN/empty}")"
  read -r seconds kib cpu <<< "$(best_of "${encrypt[@]/#IN/plain}")"
  report "$label" encrypt "$seconds" "$kib" "$empty_seconds" "$cpu"
  read -r empty_seconds _ <<< "$(best_of "${decrypt[@]/#IN/empty-sealed.enc}")"
  read -r seconds kib cpu <<< "$(best_of "${decrypt[@]/#IN/plain-sealed.enc}")"
  report "$label" decrypt "$seconds" "$kib" "$empty_seconds" "$cpu"
  rm -f plain-sealed.enc empty-sealed.enc
}

head -c "$(( size * 1024 * 1024 ))" /dev/urandom > plain
: > empty
cat plain > /dev/null
printf 'tool\tdirection\tseconds\tempty_file_seconds\tbulk_seconds\tmib_per_s\tbulk_mib_per_s\tpeak_kib\tcpu_seconds\n' \
  > "$out_tsv"
echo "$size MiB file and an empty one, best of $repeat, warm page cache, key strength $kdf," \
  "${cpus:+on processors $cpus, }in $work"

# quillock-cli writes NAME.enc beside NAME, and decrypting NAME.enc gives NAME.dec.
if "$cli" encrypt -q -a aead --kdf "$kdf" --password-file password empty > /dev/null 2>&1 && rm -f empty.enc; then
  sealed_name() { echo "$1.enc"; }
  measure "quillock-cli (aead, $kdf)" \
    "$cli" encrypt -q --overwrite -a aead --kdf "$kdf" --password-file password IN -- \
    "$cli" decrypt -q --overwrite --password-file password IN
else
  echo "quillock-cli in $build cannot write the authenticated container yet: its rows are skipped"
fi

sealed_name() { echo out; }
# age files to a recipient (no key derivation): quillock-cli against age
# itself, whole commands, both writing "out" and reading it back to "back".
"$cli" keygen -o key.txt 2> /dev/null
recipient=$("$cli" keygen -y key.txt)
if "$cli" encrypt -q --recipient "$recipient" -o out empty > /dev/null 2>&1; then
  measure "quillock-cli (age, recipient)" "$cli" encrypt -q --overwrite --recipient "$recipient" -o out IN -- \
    "$cli" decrypt -q --overwrite -i key.txt -o back IN
else
  echo "quillock-cli in $build cannot write age files: its rows are skipped"
fi
measure "age -r" age -r "$recipient" -o out IN -- age -d -i key.txt -o back IN
measure "age -p" python3 with-passphrase.py password age -p -o out IN -- \
  python3 with-passphrase.py password age -d -o back IN
measure "gpg -c (AES-256)" gpg --homedir gnupg --batch --yes --quiet --pinentry-mode loopback \
  --no-symkey-cache --passphrase-file password -c --cipher-algo AES256 --compress-algo none -o out IN -- \
  gpg --homedir gnupg --batch --yes --quiet --pinentry-mode loopback --no-symkey-cache \
  --passphrase-file password -d -o back IN

# ---- the payload alone, in memory ---------------------------------------------
echo
"${pinned[@]}" "$payload_bench" --mib "$size" --repeat "$repeat" | tee payload.tsv
# Each row of ours once, then each peer's: the age payload has two peers.
awk -F'\t' 'NR > 2 {
  direction = $1 ~ /seal$/ ? "encrypt" : "decrypt"
  ours = $1 ~ /^age_/ ? "quillock age payload in memory" : "quillock payload in memory"
  if (!seen[$1]++) printf "%s\t%s\t-\t-\t-\t%s\t%s\t-\t-\n", ours, direction, $2, $2
  printf "%s in memory\t%s\t-\t-\t-\t%s\t%s\t-\t-\n", $7, direction, $3, $3
}' payload.tsv >> "$out_tsv"

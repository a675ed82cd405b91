#!/usr/bin/env bash
# How fast a run stops once it is asked to: parcelock-encrypt works on a sparse
# file of N GiB, gets SIGTERM after a moment, and the time from the signal to
# the process's end is taken. The window cancels through the same engine flag,
# so this is the time its "Avbryt", Esc, close and stop signals wait for.
# Also checks that each stopped run left its folder as it was. Prints every
# round, then the median and the maximum in milliseconds.
#
# usage: bench/bench_cancel.sh [GIB=2] [ROUNDS=10]
set -euo pipefail
cd "$(dirname "$0")/.."

gib=${1:-2}
rounds=${2:-10}
bash scripts/install-deps.sh openssl
encrypt=${PARCELOCK_ENCRYPT:-build/bin/parcelock-encrypt}
[ -x "$encrypt" ] || bash scripts/build.sh >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/parcelock-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl req -x509 -nodes -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" \
  -subj /CN=Bench -days 1 2>/dev/null
openssl x509 -in "$work/cert.pem" -outform DER -out "$work/cert.cer"
mkdir "$work/run"
truncate -s "${gib}G" "$work/run/source"
printf 'older target' > "$work/run/out.encrypt"
before=$(ls -A "$work/run")

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

stops=()
for ((round = 1; round <= rounds; round++)); do
  "$encrypt" --force --cert "$work/cert.cer" "$work/run/source" "$work/run/out.encrypt" \
    >/dev/null 2>&1 &
  pid=$!
  sleep 0.$((3 + round % 5)) # somewhere in the middle of a chunk
  start=$(now_ms)
  kill -TERM "$pid"
  wait "$pid" || true
  stop=$(( $(now_ms) - start ))
  stops+=("$stop")
  after=$(ls -A "$work/run")
  [ "$after" = "$before" ] || { echo "round $round left: $after" >&2; exit 1; }
  [ "$(cat "$work/run/out.encrypt")" = "older target" ] ||
    { echo "round $round changed the target" >&2; exit 1; }
  echo "round $round: stopped in $stop ms"
done

printf '%s\n' "${stops[@]}" | sort -n |
  awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                            printf "median %s ms, max %s ms over %d rounds\n", m, v[NR], NR }'

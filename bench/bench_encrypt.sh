#!/usr/bin/env bash
# Times parcelock-encrypt against the bare cipher (openssl enc, streamed) and
# against what a user would pick instead (openssl cms), on one file of N MiB.
# The three commands run in turn, round after round; wall time and peak
# resident memory come from GNU time. Prints medians and the median of the
# per-round ratios.
#
# usage: bench/bench_encrypt.sh [MIB=256] [ROUNDS=5]
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-256}
rounds=${2:-5}
bash scripts/install-deps.sh time openssl
encrypt=${PARCELOCK_ENCRYPT:-build/bin/parcelock-encrypt}
[ -x "$encrypt" ] || bash scripts/build.sh >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/parcelock-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl req -x509 -nodes -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" \
  -subj /CN=Bench -days 1 2>/dev/null
openssl x509 -in "$work/cert.pem" -outform DER -out "$work/cert.cer"
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/source"
key=$(openssl rand -hex 24)
iv=$(openssl rand -hex 8)

names=(parcelock-encrypt "openssl enc" "openssl cms")
commands=(
  "$encrypt --force --cert $work/cert.cer $work/source $work/out.encrypt"
  "openssl enc -des-ede3-cbc -K $key -iv $iv -in $work/source -out $work/out.enc"
  "openssl cms -encrypt -des3 -binary -outform DER -in $work/source -out $work/out.cms $work/cert.pem"
)

# One run: prints "seconds kib".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" $1 >/dev/null 2>"$work/stderr" ||
    { echo "failed: $1" >&2; cat "$work/stderr" >&2; exit 1; }
  cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times mems
for ((round = 1; round <= rounds; round++)); do
  for i in 0 1 2; do
    read -r seconds kib < <(measure "${commands[$i]}")
    times[$i]+="$seconds "
    mems[$i]+="$kib "
  done
  rm -f "$work"/out.*
done

echo "source: $mib MiB, $rounds rounds, commands alternating"
printf '%-18s %12s %14s\n' command "median s" "median peak MiB"
for i in 0 1 2; do
  t=$(tr ' ' '\n' <<<"${times[$i]}" | grep . | median)
  m=$(tr ' ' '\n' <<<"${mems[$i]}" | grep . | median)
  printf '%-18s %12.2f %14.1f\n' "${names[$i]}" "$t" "$(awk -v k="$m" 'BEGIN { print k / 1024 }')"
done
for i in 1 2; do
  ratios=$(paste <(tr ' ' '\n' <<<"${times[0]}" | grep .) <(tr ' ' '\n' <<<"${times[$i]}" | grep .) |
    awk '{ print $1 / $2 }')
  printf 'time ratio parcelock-encrypt / %s: median %.3f (min %.3f, max %.3f)\n' "${names[$i]}" \
    "$(median <<<"$ratios")" "$(sort -g <<<"$ratios" | head -1)" "$(sort -g <<<"$ratios" | tail -1)"
done

#!/usr/bin/env bash
# Times parcelock-encrypt on one file of N MiB against the bare cipher
# (openssl enc, streamed) and against what a user would pick instead
# (openssl cms, gpgsm), for Triple DES and, where the program takes
# --cipher aes256, for AES-256 beside it; and a batch of 4 files of N/4 MiB
# with --jobs 2 against the same 4 files one after the other. The commands
# run in turn, round after round; wall time, processor time (user + system)
# and peak resident memory come from GNU time. On a busy machine the
# processor time is the steadier figure.
# Each round also measures the raw speed of both libraries' Triple DES and
# AES-256-CBC on 1 MiB buffers (bench/cipher_speed.cpp): the limit for one
# file, and which library is the faster for each cipher. Prints medians and
# the median of the per-round ratios.
#
# usage: bench/bench_encrypt.sh [MIB=256] [ROUNDS=5]
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-256}
rounds=${2:-5}
bash scripts/install-deps.sh time openssl gpgsm
encrypt=${PARCELOCK_ENCRYPT:-build/bin/parcelock-encrypt}
speed=${PARCELOCK_CIPHER_SPEED:-build/bin/cipher_speed}
engine_encrypt=${PARCELOCK_ENGINE_ENCRYPT:-build/bin/engine_encrypt}
[ -x "$encrypt" ] || bash scripts/build.sh >/dev/null
[ -x "$speed" ] || cmake --build build --target cipher_speed >/dev/null ||
  echo "no cipher_speed (libgcrypt missing?): the limit is not measured" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/parcelock-bench-XXXXXX")
export GNUPGHOME=$work/gnupg
cleanup() {
  gpgconf --kill gpg-agent 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -nodes -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" \
  -subj /CN=Bench -days 1 2>/dev/null
openssl x509 -in "$work/cert.pem" -outform DER -out "$work/cert.cer"
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/source"
key=$(openssl rand -hex 24)
iv=$(openssl rand -hex 8)
aes_key=$(openssl rand -hex 32)
aes_iv=$(openssl rand -hex 16)

# Each command is compared with the first of its cipher's group.
names=(parcelock-encrypt "openssl enc" "openssl cms")
groups=(des des des)
commands=(
  "$encrypt --force --cert $work/cert.cer $work/source $work/out.encrypt"
  "openssl enc -des-ede3-cbc -K $key -iv $iv -in $work/source -out $work/out.enc"
  "openssl cms -encrypt -des3 -binary -outform DER -in $work/source -out $work/out.cms $work/cert.pem"
)
echo probe > "$work/probe.txt"
# AES through the program where it takes --cipher, else through the engine's
# bench program (the same engine call, without the command line).
aes_run=
if "$encrypt" --cipher aes256 --cert "$work/cert.cer" "$work/probe.txt" "$work/probe.aes" \
     >/dev/null 2>&1 && [ -s "$work/probe.aes" ]; then
  aes_name="parcelock-encrypt aes"
  aes_run="$encrypt --cipher aes256 --force --cert $work/cert.cer $work/source $work/out.aes.encrypt"
elif [ -x "$engine_encrypt" ] || cmake --build build --target engine_encrypt >/dev/null; then
  echo "$encrypt does not take --cipher aes256: AES runs through $engine_encrypt" >&2
  aes_name="engine_encrypt aes"
  aes_run="$engine_encrypt aes256 $work/cert.cer $work/source $work/out.aes.encrypt"
else
  echo "no way to run the engine with AES here: the AES lines are skipped" >&2
fi
if [ -n "$aes_run" ]; then
  names+=("$aes_name" "openssl enc aes" "openssl cms aes")
  groups+=(aes aes aes)
  commands+=(
    "$aes_run"
    "openssl enc -aes-256-cbc -K $aes_key -iv $aes_iv -in $work/source -out $work/out.aes.enc"
    "openssl cms -encrypt -aes256 -binary -outform DER -in $work/source -out $work/out.aes.cms $work/cert.pem"
  )
fi

# gpgsm needs a keyring holding the certificate, trusted as a root for this run.
mkdir -m 700 "$GNUPGHOME"
fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha1 | cut -d= -f2 | tr -d :)
echo "$fingerprint S relax" > "$GNUPGHOME/trustlist.txt"
gpgsm_command="gpgsm --batch --yes --disable-crl-checks --disable-policy-checks --disable-dirmngr
  --cipher-algo 3DES -r $fingerprint --encrypt --output"
if gpgsm --batch --import "$work/cert.pem" 2>/dev/null &&
   echo warm | $gpgsm_command "$work/warm.p7" 2>/dev/null; then
  names+=(gpgsm)
  groups+=(des)
  commands+=("$gpgsm_command $work/out.p7 $work/source")
  if [[ " ${groups[*]} " == *" aes "* ]]; then
    names+=("gpgsm aes")
    groups+=(aes)
    commands+=("${gpgsm_command/--cipher-algo 3DES/--cipher-algo AES256} $work/out.aes.p7 $work/source")
  fi
else
  echo "gpgsm cannot encrypt here: its line is skipped" >&2
fi

# The batch: the same 4 files with --jobs 2, and one after the other.
quarter=$((mib * 1024 * 1024 / 4))
for i in 1 2 3 4; do
  head -c "$quarter" "$work/source" > "$work/part$i"
done
mkdir "$work/probe" "$work/batch"
cat > "$work/sequential.sh" <<SCRIPT
for i in 1 2 3 4; do
  "$encrypt" --force --cert "$work/cert.cer" "$work/part\$i" "$work/batch/part\$i.seq" || exit 1
done
SCRIPT
batch=-1
if "$encrypt" --jobs 1 --cert "$work/cert.cer" --output-dir "$work/probe" "$work/probe.txt" \
     >/dev/null 2>&1 && [ -s "$work/probe/probe.txt.encrypt" ]; then
  batch=${#names[@]}
  names+=("batch --jobs 2" "batch in turn")
  groups+=(batch batch)
  commands+=("$encrypt --jobs 2 --cert $work/cert.cer --output-dir $work/batch
    $work/part1 $work/part2 $work/part3 $work/part4"
    "bash $work/sequential.sh")
else
  echo "$encrypt does not take --jobs/--output-dir: the batch lines are skipped" >&2
fi

# One run: prints "seconds cpu-seconds kib".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" $1 >/dev/null 2>"$work/stderr" ||
    { echo "failed: $1" >&2; cat "$work/stderr" >&2; exit 1; }
  awk '{ print $1, $2 + $3, $4 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { tr ' ' '\n' <<<"$1" | grep .; }
# Median, min and max of the per-round ratios of two columns of times.
ratios() {
  local r
  r=$(paste <(column "$1") <(column "$2") | awk '{ print $1 / $2 }')
  printf 'median %.3f (min %.3f, max %.3f)' "$(median <<<"$r")" "$(sort -g <<<"$r" | head -1)" \
    "$(sort -g <<<"$r" | tail -1)"
}

declare -A times cpus mems limits limit_cpus
for ((round = 1; round <= rounds; round++)); do
  for i in "${!commands[@]}"; do
    read -r seconds cpu kib < <(measure "${commands[$i]}")
    times[$i]+="$seconds "
    cpus[$i]+="$cpu "
    mems[$i]+="$kib "
  done
  rm -f "$work"/out.* "$work"/batch/*
  if [ -x "$speed" ]; then
    while read -r cipher library rate seconds cpu; do
      limits[$cipher/$library]+="$seconds "
      limit_cpus[$cipher/$library]+="$cpu "
    done < <("$speed" "$mib")
  fi
done

echo "source: $mib MiB, $rounds rounds, commands alternating; batch: 4 files of $((mib / 4)) MiB"
printf '%-22s %10s %12s %16s\n' command "median s" "median CPU s" "median peak MiB"
for i in "${!commands[@]}"; do
  t=$(column "${times[$i]}" | median)
  c=$(column "${cpus[$i]}" | median)
  m=$(column "${mems[$i]}" | median)
  printf '%-22s %10.2f %12.2f %16.1f\n' "${names[$i]}" "$t" "$c" \
    "$(awk -v k="$m" 'BEGIN { print k / 1024 }')"
done
# Within each cipher's group, the first command (parcelock-encrypt) against the others.
declare -A first
for i in "${!commands[@]}"; do
  group=${groups[$i]}
  [ "$group" != batch ] || continue
  if [ -z "${first[$group]:-}" ]; then
    first[$group]=$i
    continue
  fi
  lead=${first[$group]}
  echo "time ratio ${names[$lead]} / ${names[$i]}: $(ratios "${times[$lead]}" "${times[$i]}")"
  echo "  CPU time ratio: $(ratios "${cpus[$lead]}" "${cpus[$i]}")"
done
if [ "$batch" -ge 0 ]; then
  echo "time ratio batch --jobs 2 / in turn: $(ratios "${times[$batch]}" "${times[$((batch + 1))]}")"
fi
for cipher in des-ede3-cbc aes-256-cbc; do
  group=des
  [ "$cipher" = des-ede3-cbc ] || group=aes
  for library in libgcrypt openssl; do
    [ -n "${limits[$cipher/$library]:-}" ] || continue
    t=$(column "${limits[$cipher/$library]}" | median)
    c=$(column "${limit_cpus[$cipher/$library]}" | median)
    printf 'the limit, raw %s %s on 1 MiB buffers: %.2f s, %.2f CPU s (%.2f MB/s of CPU time)\n' \
      "$library" "$cipher" "$t" "$c" "$(awk -v s="$c" -v m="$mib" 'BEGIN { print m * 1048576 / 1e6 / s }')"
    [ -n "${first[$group]:-}" ] || continue
    lead=${first[$group]}
    echo "time ratio ${names[$lead]} / raw $library $cipher: $(ratios "${times[$lead]}" "${limits[$cipher/$library]}")"
    echo "  CPU time ratio: $(ratios "${cpus[$lead]}" "${limit_cpus[$cipher/$library]}")"
  done
done

#!/usr/bin/env bash
# Times parcelock-encrypt on one file of N MiB, side by side in one run, for
# each content cipher against the raw libgcrypt cipher of the same kind from
# file to file (bench/cipher_file.cpp: read, encrypt, write, flush; no
# envelope, no hash: the limit) and against what a user would pick instead:
#   DES-EDE3-CBC: openssl enc, openssl cms, gpgsm
#   AES-256-CBC:  openssl enc, openssl cms, gpgsm, age (an X25519 recipient);
#                 and the engine alone (bench/engine_encrypt.cpp) with its
#                 writing beside the cipher and kept on one thread, as AES
#                 ran before its writing got a thread of its own; and
#                 parcelock-encrypt with AES-256-GCM, its tag made beside
#                 the ciphertext.
# The key-transport forms, each beside the default run of its cipher and
# against openssl cms writing the same form: RSA-OAEP (both ciphers), three
# recipients (two RSA and one P-256), and one elliptic-curve recipient alone.
# Then the batch, in both ciphers: 4 files of N/4 MiB with --jobs 2 (the
# cores filled: one thread a file) and --jobs 1 (a core to spare: AES writes
# beside), against the same 4 files one after the other.
# The commands run in turn, round after round; wall time, processor time
# (user + system) and peak resident memory come from GNU time. Ratios are the
# median of the per-round ratios, so a busy machine skews both sides alike;
# the processor time is the steadier figure there.
# Each round also measures the raw speed of both libraries' ciphers on 1 MiB
# buffers in memory (bench/cipher_speed.cpp).
#
# PARCELOCK_BASELINE_ENGINE may name an engine_encrypt built from an earlier
# commit: its AES run is measured beside the others ("engine before").
# PARCELOCK_BENCH_GROUPS limits the run to some of the groups
# (des aes batch-des batch-aes), for more rounds of one.
# PARCELOCK_BENCH_PREFIX goes before each measured command. On a machine
# shared with other work, 'chrt -f 10' (as root) runs each command ahead of
# everything else on every core, the nearest thing to an idle machine there;
# TMPDIR=/dev/shm leaves the disk's flush out of the wall time.
#
# usage: bench/bench_encrypt.sh [MIB=256] [ROUNDS=5]
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-256}
rounds=${2:-5}
bash scripts/install-deps.sh time openssl gpgsm age
encrypt=${PARCELOCK_ENCRYPT:-build/bin/parcelock-encrypt}
speed=${PARCELOCK_CIPHER_SPEED:-build/bin/cipher_speed}
cipher_file=${PARCELOCK_CIPHER_FILE:-build/bin/cipher_file}
engine_encrypt=${PARCELOCK_ENGINE_ENCRYPT:-build/bin/engine_encrypt}
baseline=${PARCELOCK_BASELINE_ENGINE:-}
[ -x "$encrypt" ] || bash scripts/build.sh >/dev/null
for tool in "$speed" "$cipher_file" "$engine_encrypt"; do
  [ -x "$tool" ] || cmake --build build --target "$(basename "$tool")" >/dev/null ||
    echo "no $tool (libgcrypt missing?): its lines are skipped" >&2
done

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
openssl req -x509 -nodes -newkey rsa:3072 -keyout "$work/key2.pem" -out "$work/cert2.pem" \
  -subj /CN=Archive -days 1 2>/dev/null
openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout "$work/ec.key" \
  -out "$work/ec.pem" -subj /CN=Curve -days 1 -addext keyUsage=keyAgreement 2>/dev/null
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/source"
des_key=$(openssl rand -hex 24)
des_iv=$(openssl rand -hex 8)
aes_key=$(openssl rand -hex 32)
aes_iv=$(openssl rand -hex 16)
cert=$work/cert.cer
source=$work/source

# The commands, each in a group; a group compares its lead (parcelock-encrypt)
# and every other command with its reference (the raw cipher, or the batch's
# files one after the other).
names=() groups=() commands=()
declare -A lead reference
only=" ${PARCELOCK_BENCH_GROUPS:-des aes batch-des batch-aes} "
add() {
  [[ "$only" == *" $2 "* ]] || return 0
  names+=("$1")
  groups+=("$2")
  commands+=("$3")
}
mark() { # mark GROUP lead|reference: the command just added
  [[ "$only" == *" $1 "* ]] || return 0
  if [ "$2" = lead ]; then lead[$1]=$((${#names[@]} - 1)); else reference[$1]=$((${#names[@]} - 1)); fi
}

add parcelock-encrypt des "$encrypt --force --cert $cert $source $work/out.des.encrypt"
mark des lead
if [ -x "$cipher_file" ]; then
  add "raw libgcrypt, file" des "$cipher_file des-ede3-cbc $source $work/out.des.raw"
  mark des reference
fi
add "openssl enc" des "openssl enc -des-ede3-cbc -K $des_key -iv $des_iv -in $source -out $work/out.des.enc"
add "openssl cms" des \
  "openssl cms -encrypt -des3 -binary -outform DER -in $source -out $work/out.des.cms $work/cert.pem"
oaep_keyopt="-keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha256"
add "parcelock-encrypt, OAEP" des \
  "$encrypt --key-transport oaep --force --cert $cert $source $work/out.des-oaep.encrypt"
add "openssl cms, OAEP" des "openssl cms -encrypt -des3 -binary -outform DER -in $source
  -out $work/out.des-oaep.cms -recip $work/cert.pem $oaep_keyopt"

add parcelock-encrypt aes "$encrypt --cipher aes256 --force --cert $cert $source $work/out.aes.encrypt"
mark aes lead
add "parcelock-encrypt, GCM" aes \
  "$encrypt --cipher aes256-gcm --force --cert $cert $source $work/out.gcm.encrypt"
if [ -x "$engine_encrypt" ]; then
  add "engine, writer beside" aes "$engine_encrypt aes256 $cert $source $work/out.aes.beside"
  add "engine, one thread" aes "$engine_encrypt aes256 $cert $source $work/out.aes.one one-thread"
fi
if [ -n "$baseline" ]; then
  add "engine before" aes "$baseline aes256 $cert $source $work/out.aes.before"
fi
if [ -x "$cipher_file" ]; then
  add "raw libgcrypt, file" aes "$cipher_file aes-256-cbc $source $work/out.aes.raw"
  mark aes reference
fi
add "openssl enc" aes "openssl enc -aes-256-cbc -K $aes_key -iv $aes_iv -in $source -out $work/out.aes.enc"
add "openssl cms" aes \
  "openssl cms -encrypt -aes256 -binary -outform DER -in $source -out $work/out.aes.cms $work/cert.pem"
add "parcelock-encrypt, OAEP" aes \
  "$encrypt --cipher aes256 --key-transport oaep --force --cert $cert $source $work/out.aes-oaep.encrypt"
add "openssl cms, OAEP" aes "openssl cms -encrypt -aes256 -binary -outform DER -in $source
  -out $work/out.aes-oaep.cms -recip $work/cert.pem $oaep_keyopt"
add "parcelock-encrypt, 3 recipients" aes "$encrypt --cipher aes256 --force --cert $cert
  --cert $work/cert2.pem --cert $work/ec.pem $source $work/out.aes-three.encrypt"
add "openssl cms, 3 recipients" aes "openssl cms -encrypt -aes256 -binary -outform DER -in $source
  -out $work/out.aes-three.cms $work/cert.pem $work/cert2.pem $work/ec.pem"
add "parcelock-encrypt, P-256" aes \
  "$encrypt --cipher aes256 --force --cert $work/ec.pem $source $work/out.aes-ec.encrypt"
add "openssl cms, P-256" aes "openssl cms -encrypt -aes256 -binary -outform DER -in $source
  -out $work/out.aes-ec.cms $work/ec.pem"

# gpgsm needs a keyring holding the certificate, trusted as a root for this run.
mkdir -m 700 "$GNUPGHOME"
fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha1 | cut -d= -f2 | tr -d :)
echo "$fingerprint S relax" > "$GNUPGHOME/trustlist.txt"
gpgsm_command="gpgsm --batch --yes --disable-crl-checks --disable-policy-checks --disable-dirmngr
  -r $fingerprint --encrypt"
if gpgsm --batch --import "$work/cert.pem" 2>/dev/null &&
   echo warm | $gpgsm_command --cipher-algo 3DES --output "$work/warm.p7" 2>/dev/null; then
  add gpgsm des "$gpgsm_command --cipher-algo 3DES --output $work/out.des.p7 $source"
  add gpgsm aes "$gpgsm_command --cipher-algo AES256 --output $work/out.aes.p7 $source"
else
  echo "gpgsm cannot encrypt here: its lines are skipped" >&2
fi
if age-keygen -o "$work/age.key" 2>/dev/null; then
  add "age, X25519" aes "age -r $(age-keygen -y "$work/age.key") -o $work/out.age $source"
else
  echo "no age here: its line is skipped" >&2
fi

# The batch: 4 files, with --jobs 2, --jobs 1 and one after the other.
quarter=$((mib * 1024 * 1024 / 4))
mkdir "$work/parts" "$work/batch"
for i in 1 2 3 4; do
  head -c "$quarter" "$source" > "$work/parts/part$i"
done
for cipher in des aes; do
  option=
  [ "$cipher" = des ] || option="--cipher aes256"
  cat > "$work/in-turn-$cipher.sh" <<SCRIPT
for i in 1 2 3 4; do
  "$encrypt" $option --force --cert "$cert" "$work/parts/part\$i" "$work/batch/part\$i.turn" || exit 1
done
SCRIPT
  for jobs in 2 1; do
    add "batch --jobs $jobs" "batch-$cipher" "$encrypt $option --jobs $jobs --force --cert $cert
      --output-dir $work/batch $work/parts/part1 $work/parts/part2 $work/parts/part3 $work/parts/part4"
  done
  add "in turn" "batch-$cipher" "bash $work/in-turn-$cipher.sh"
  mark "batch-$cipher" reference
done

# One run: prints "seconds cpu-seconds kib".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" ${PARCELOCK_BENCH_PREFIX:-} $1 >/dev/null \
    2>"$work/stderr" ||
    { echo "failed: $1" >&2; cat "$work/stderr" >&2; exit 1; }
  awk '{ print $1, $2 + $3, $4 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { tr ' ' '\n' <<<"$1" | grep .; }
# The per-round ratios of two columns of times, one a line.
round_ratios() { paste <(column "$1") <(column "$2") | awk '{ print ($2 > 0) ? $1 / $2 : 0 }'; }
ratio() { round_ratios "$1" "$2" | median; }
# Median, min and max of the per-round ratios.
ratio_range() {
  local r
  r=$(round_ratios "$1" "$2")
  printf '%.2f (%.2f-%.2f)' "$(median <<<"$r")" "$(sort -g <<<"$r" | head -1)" "$(sort -g <<<"$r" | tail -1)"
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
    while read -r cipher library _ seconds cpu; do
      limits[$cipher/$library]+="$seconds "
      limit_cpus[$cipher/$library]+="$cpu "
    done < <("$speed" "$mib")
  fi
done

title() {
  case $1 in
    des) echo "DES-EDE3-CBC, one file of $mib MiB" ;;
    aes) echo "AES-256-CBC, one file of $mib MiB" ;;
    batch-des) echo "DES-EDE3-CBC, a batch of 4 files of $((mib / 4)) MiB" ;;
    batch-aes) echo "AES-256-CBC, a batch of 4 files of $((mib / 4)) MiB" ;;
  esac
}

echo "$rounds rounds, commands alternating${PARCELOCK_BENCH_PREFIX:+, each as $PARCELOCK_BENCH_PREFIX};" \
  "files in ${TMPDIR:-/tmp}; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for group in des aes batch-des batch-aes; do
  ref=${reference[$group]:-}
  [[ "$only" == *" $group "* ]] || continue
  echo
  echo "== $(title "$group")${ref:+; ref: ${names[$ref]}}"
  printf '%-31s %8s %8s %9s' command "wall s" "CPU s" "peak MiB"
  [ -z "$ref" ] || printf ' %9s %9s' "wall/ref" "CPU/ref"
  echo
  for i in "${!commands[@]}"; do
    [ "${groups[$i]}" = "$group" ] || continue
    printf '%-31s %8.2f %8.2f %9.1f' "${names[$i]}" "$(column "${times[$i]}" | median)" \
      "$(column "${cpus[$i]}" | median)" "$(column "${mems[$i]}" | median | awk '{ print $1 / 1024 }')"
    [ -z "$ref" ] || printf ' %9.2f %9.2f' "$(ratio "${times[$i]}" "${times[$ref]}")" \
      "$(ratio "${cpus[$i]}" "${cpus[$ref]}")"
    echo
  done
  first=${lead[$group]:-}
  [ -n "$first" ] || continue
  echo "${names[$first]} against each, wall and CPU (median of rounds, min-max):"
  for i in "${!commands[@]}"; do
    [ "${groups[$i]}" = "$group" ] && [ "$i" != "$first" ] || continue
    printf '  / %-29s wall %s   CPU %s\n' "${names[$i]}" \
      "$(ratio_range "${times[$first]}" "${times[$i]}")" "$(ratio_range "${cpus[$first]}" "${cpus[$i]}")"
  done
done

if [ -x "$speed" ]; then
  echo
  echo "== the raw ciphers on 1 MiB buffers in memory (no file)"
  for cipher in des-ede3-cbc aes-256-cbc; do
    group=des
    [ "$cipher" = des-ede3-cbc ] || group=aes
    for library in libgcrypt openssl; do
      [ -n "${limits[$cipher/$library]:-}" ] && [ -n "${lead[$group]:-}" ] || continue
      c=$(column "${limit_cpus[$cipher/$library]}" | median)
      printf '%-12s %-10s %6.2f s, %6.2f CPU s (%5.0f MB/s of CPU time); parcelock-encrypt / it: CPU %s\n' \
        "$cipher" "$library" "$(column "${limits[$cipher/$library]}" | median)" "$c" \
        "$(awk -v s="$c" -v m="$mib" 'BEGIN { print m * 1048576 / 1e6 / s }')" \
        "$(ratio_range "${cpus[${lead[$group]}]}" "${limit_cpus[$cipher/$library]}")"
    done
  done
fi

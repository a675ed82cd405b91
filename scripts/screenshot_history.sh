#!/usr/bin/env bash
# Makes docs/history.png: the history viewer after a few runs of both programs
# (two files sent, one refused), under Xvfb with openbox, in a home of its own,
# driven by the keyboard (xdotool).
# Usage: scripts/screenshot_history.sh [BIN_DIR] [OUTPUT]
#        (default build/bin, docs/history.png)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb openbox xdotool imagemagick openssl
bin=$(realpath "${1:-build/bin}")
output=$(realpath -m "${2:-docs/history.png}")

screen=1280x720
source scripts/desktop_session.sh

# Both programs in a folder of the user's own, so the history is kept beside them.
app="$work/app"
documents="$work/Dokumenter"
mkdir -p "$app" "$documents" "$work/runtime"
chmod 0755 "$app"
chmod 0700 "$work/runtime"
cp "$bin/parcelock" "$bin/parcelock-encrypt" "$app/"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$documents/banken.cer" \
  -outform DER -days 365 -subj "/O=Banken ASA/CN=Banken ASA Filmottak" 2>/dev/null
head -c 250000 /dev/urandom >"$documents/betaling-1211.dat"
head -c 180000 /dev/urandom >"$documents/betaling-1212.dat"

export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" TZ=Europe/Oslo
cd "$documents"
"$app/parcelock-encrypt" -q betaling-1211.dat betaling-1211.dat.encrypt
"$app/parcelock-encrypt" -q betaling-1212.dat betaling-1212.dat.encrypt
"$app/parcelock-encrypt" -q betaling-1212.dat betaling-1212.dat.encrypt 2>/dev/null || true
"$app/parcelock-encrypt" -q betaling-1213.dat betaling-1213.dat.encrypt 2>/dev/null || true

QT_QPA_PLATFORM=xcb "$app/parcelock" &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parcelock 2025$' | head -n 1)
xdotool windowactivate --sync "$window"
xdotool key --delay 50 ctrl+h
viewer=
for _ in $(seq 300); do
  viewer=$(xdotool search --onlyvisible --name '[Hh]istorikk' 2>/dev/null | head -n 1 || true)
  [ -n "$viewer" ] && break
  sleep 0.1
done
[ -n "$viewer" ] || { echo "no history viewer" >&2; exit 1; }
# As it opens: wide enough for its columns.
xdotool windowmove --sync "$viewer" 10 40
sleep 1
mkdir -p "$(dirname "$output")"
import -window "$viewer" -frame "$output"
echo "wrote $output"

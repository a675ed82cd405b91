#!/usr/bin/env bash
# Makes docs/screenshot.png: the window, grown larger than it opens, after a finished run for a
# bank with a long name, under Xvfb with openbox, in a home of its own with a throw-away recipient
# certificate, driven by the keyboard (xdotool).
# Usage: scripts/screenshot.sh [PROGRAM] [OUTPUT]   (default build/bin/parcelock, docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb openbox xdotool imagemagick openssl
program=$(realpath "${1:-build/bin/parcelock}")
output=${2:-docs/screenshot.png}

screen=1024x640
source scripts/desktop_session.sh

# The user's files: a recipient certificate (the only .cer of the start folder) and a data file.
documents="$work/Dokumenter"
mkdir -p "$documents" "$work/runtime"
chmod 0700 "$work/runtime"
# A copy of the program in a folder of the user's own: its settings stay in $work.
mkdir -m 0755 "$work/app"
cp "$program" "$work/app/"
program="$work/app/$(basename "$program")"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/recipient.pem" \
  -utf8 -subj "/O=Sparebanken Øst ASA/CN=Sparebanken Øst ASA – Filmottak" -days 730 2>/dev/null
openssl x509 -in "$work/recipient.pem" -outform DER -out "$documents/mottaker.cer"
head -c 20000000 /dev/urandom >"$documents/kunder.dat"

(cd "$documents" && HOME="$work" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb exec "$program") &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parcelock 2025$' | head -n 1)
xdotool windowsize --sync "$window" 900 400 windowmove --sync "$window" 40 40
xdotool windowactivate --sync "$window"
xdotool key --delay 50 alt+f type --delay 5 "$documents/kunder.dat"
xdotool key --delay 50 alt+k type --delay 5 "$documents/kunder.dat.encrypt"
xdotool key --delay 50 alt+u
# The run ends with a message box over the window; close it, keep the window.
for _ in $(seq 300); do
  [ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)" -gt 1 ] \
    && [ -s "$documents/kunder.dat.encrypt" ] && break
  sleep 0.1
done
sleep 1
xdotool key Return
sleep 1
xdotool windowactivate --sync "$window"
sleep 0.5
mkdir -p "$(dirname "$output")"
import -window "$window" -frame "$output"
echo "wrote $output"

#!/usr/bin/env bash
# Makes docs/failure-box.png: the box a failed run shows (no certificate in the start folder),
# under Xvfb with openbox, in a home of its own, driven by the keyboard (xdotool).
# Usage: scripts/screenshot_failure_box.sh [PROGRAM] [OUTPUT]
#        (default build/bin/parcelock, docs/failure-box.png)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb openbox xdotool imagemagick
program=$(realpath "${1:-build/bin/parcelock}")
output=${2:-docs/failure-box.png}

screen=800x600
source scripts/desktop_session.sh

# A data file, and no certificate in the folder the program starts from.
documents="$work/Dokumenter"
mkdir -p "$documents" "$work/runtime"
chmod 0700 "$work/runtime"
# A copy of the program in a folder of the user's own: its settings stay in $work.
mkdir -m 0755 "$work/app"
cp "$program" "$work/app/"
program="$work/app/$(basename "$program")"
head -c 100000 /dev/urandom >"$documents/kunder.dat"

(cd "$documents" && HOME="$work" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb exec "$program") &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parcelock 2025$' | head -n 1)
xdotool windowactivate --sync "$window"
xdotool key --delay 50 alt+f type --delay 5 "$documents/kunder.dat"
xdotool key --delay 50 Tab alt+u
# The failure box is the second window of that title.
box=
for _ in $(seq 300); do
  box=$(xdotool search --onlyvisible --name '^Parcelock 2025$' 2>/dev/null | grep -vx "$window" | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "no failure box" >&2; exit 1; }
sleep 1
mkdir -p "$(dirname "$output")"
import -window "$box" -frame "$output"
echo "wrote $output"

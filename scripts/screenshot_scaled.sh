#!/usr/bin/env bash
# Shows the window at twice the scale on a 1280x800 screen (Xvfb with openbox) and takes
# a picture of the whole screen with each of: the main window, the About box, a message
# box, the history viewer, the certificate picker, the refusal of a file that is no
# certificate and, where /etc/parcelock can be covered privately, the question before
# the start folder's certificate takes the place of the administrator's. Prints each
# window's frame and whether it lies on the screen; fails when one does not.
# Usage: scripts/screenshot_scaled.sh [PROGRAM] [FOLDER] [SCALE]
#        (default build/bin/parcelock, build/screenshots-scaled, 2)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb openbox xdotool imagemagick x11-utils openssl
program=$(realpath "${1:-build/bin/parcelock}")
folder=$(realpath -m "${2:-build/screenshots-scaled}")
scale=${3:-2}

screen=1280x800
source scripts/desktop_session.sh
# The program in a folder of the user's own: its settings and history stay there.
mkdir -p "$folder" "$work/app" "$work/home" "$work/start" "$work/runtime"
chmod 0755 "$work/app"
chmod 0700 "$work/runtime"
cp "$program" "$work/app/"
program="$work/app/$(basename "$program")"

# The frame of a window (the window manager's decoration included) as "x y width height".
frame_of() {
  local window=$1 x y w h left right top bottom
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)/\1 \2 \3 \4/p')
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}

off=0
# Checks the active window (the one just opened) and photographs the screen as $1.
look() {
  local picture=$1 window fx fy fw fh
  sleep 1.5
  window=$(xdotool getactivewindow)
  read -r fx fy fw fh < <(frame_of "$window")
  if [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1280 ] && [ $((fy + fh)) -le 800 ]; then
    echo "$picture: \"$(xdotool getwindowname "$window")\" ${fw}x${fh} at $fx,$fy: on the screen"
  else
    echo "$picture: \"$(xdotool getwindowname "$window")\" ${fw}x${fh} at $fx,$fy: OFF THE SCREEN"
    off=1
  fi
  import -window root "$folder/$picture"
}

# A payment file and a certificate in the start folder; the administrator's
# recipient in a defaults file that only this namespace sees.
certificate() {
  openssl req -x509 -utf8 -newkey rsa:2048 -nodes -keyout /dev/null -days 730 -subj "/CN=$2" \
    -addext keyUsage=keyEncipherment -outform DER -out "$1" 2>/dev/null
}
head -c 4096 /dev/urandom >"$work/start/betaling.dat"
certificate "$work/start/mottaker.cer" "Sparebanken Øst ASA – Filmottak"
defaults=
if [ -n "${PARCELOCK_PRIVATE_HOME:-}" ] && [ -d /etc/parcelock ]; then
  mount -t tmpfs -o mode=0755 parcelock-etc /etc/parcelock
  mkdir -p "$work/it"
  certificate "$work/it/bank.cer" "Banken ASA"
  printf '[System]\r\nCertificateFile=%s\r\n' "$work/it/bank.cer" >/etc/parcelock/Parcelock.INI
  defaults=1
fi

(cd "$work/start" && HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR="$scale" QT_QPA_PLATFORM=xcb \
  exec "$program") &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parcelock 2025$' | head -n 1)
xdotool windowactivate --sync "$window"
look window.png

xdotool key F1
look about.png
xdotool key Escape
sleep 0.5

# A run with no source file: the box that says so.
xdotool windowactivate --sync "$window" key --delay 50 alt+u
look box.png
xdotool key Return
sleep 0.5

xdotool windowactivate --sync "$window" key --delay 50 ctrl+h
look history.png
xdotool key Escape
sleep 0.5
# The certificate picker, and a file that is no certificate refused in place.
xdotool windowactivate --sync "$window" key --delay 50 alt+m
look picker.png
xdotool key --delay 50 ctrl+a type --delay 5 "$work/start/betaling.dat"
xdotool key Return
look refused-choice.png
xdotool key Return
sleep 0.5

# The start folder's certificate in place of the administrator's: asked first.
if [ -n "$defaults" ]; then
  # The window's menu, opened on the recipient line at its foot.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowactivate --sync "$window" mousemove --window "$window" 40 $((HEIGHT - 30)) click 3
  sleep 0.5
  xdotool key b
  look start-folder-question.png
  xdotool key Return
  sleep 0.5
else
  echo "start-folder-question.png: skipped (no private /etc/parcelock here)"
fi
echo "pictures in $folder"
exit "$off"

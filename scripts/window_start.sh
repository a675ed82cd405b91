#!/usr/bin/env bash
# Measures the time from starting the window program to its window being mapped, under
# Xvfb, several times; prints each round and the median in milliseconds.
# Usage: scripts/window_start.sh [PROGRAM] [ROUNDS]   (default build/bin/parcelock, 9)
# Needs xvfb and x11-utils (xev).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/bin/parcelock}")
rounds=${2:-9}

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
mkdir -p "$work/home" "$work/start" "$work/runtime"
chmod 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

times=()
for round in $(seq "$rounds"); do
  # Every map of a top-level window shows up as a MapNotify on the root window.
  coproc WATCH { exec xev -root -event substructure; }
  watch_pid=$WATCH_PID
  exec {watch_out}<&"${WATCH[0]}"
  sleep 0.3 # xev has selected its events
  start=$(now_ms)
  (cd "$work/start" && HOME="$work/home" exec "$program") &
  program_pid=$!
  mapped=
  while read -r -t 20 line <&"$watch_out"; do
    if [[ $line == MapNotify* ]]; then
      mapped=$(now_ms)
      break
    fi
  done
  kill "$program_pid" "$watch_pid" 2>/dev/null || true
  wait "$program_pid" "$watch_pid" 2>/dev/null || true
  exec {watch_out}<&-
  [ -n "$mapped" ] || { echo "round $round: no window within 20 s" >&2; exit 1; }
  times+=($((mapped - start)))
  echo "round $round: $((mapped - start)) ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p")
echo "median: $median ms over $rounds rounds"

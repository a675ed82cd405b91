# Sourced by the screenshot scripts: a temporary folder ($work) removed at exit,
# Xvfb with openbox on a display of its own ($DISPLAY), and $pids, whose
# processes are ended at exit. Set $screen (WIDTHxHEIGHT) before sourcing.
work=$(mktemp -d /tmp/plk.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 "${screen:-800x600}x24" 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

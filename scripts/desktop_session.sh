# Sourced by the screenshot scripts, from the repository's root: a folder of
# their own ($work) removed at exit, Xvfb with openbox on a display of its own
# ($DISPLAY), and $pids, whose processes are ended at exit. Set $screen
# (WIDTHxHEIGHT) before sourcing.
# The pictures should show files where a clerk keeps them, not in a temporary
# folder: as root the script runs again in a mount namespace of its own, with an
# empty /home there, and $work is /home/kari. Nothing of the machine's /home is
# seen or touched. Elsewhere $work is a temporary folder.
if [ "$(id -u)" = 0 ] && [ -z "${PARCELOCK_PRIVATE_HOME:-}" ] && command -v unshare >/dev/null &&
   unshare -m --propagation private true 2>/dev/null; then
  exec env PARCELOCK_PRIVATE_HOME=1 unshare -m --propagation private \
    bash "scripts/$(basename "$0")" "$@"
fi
if [ -n "${PARCELOCK_PRIVATE_HOME:-}" ]; then
  mount -t tmpfs -o mode=0755 parcelock-home /home
  work=/home/kari
  mkdir -m 0700 "$work"
else
  work=$(mktemp -d /tmp/plk.XXXXXX)
fi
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

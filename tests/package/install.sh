#!/usr/bin/env bash
# Installs the package on this machine, lets an ordinary user encrypt with both programs,
# checks the results decrypt and the settings land in the user's home, and removes the
# package again. Runs only as root with the package built.
source "$(dirname "$0")/common.sh"
build_dir=$2
readonly USER_NAME=parcelock-test

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
need_tool apt-get "apt"
need_tool openssl "openssl"
need_tool runuser "util-linux"
deb=$(realpath "$(package_file "$build_dir")")
if dpkg -s parcelock >/dev/null 2>&1; then
  skip "parcelock is installed already; this check would remove it"
fi

work=$(mktemp -d /tmp/parcelock-install.XXXXXX)
created_user=
xvfb_pid=
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 parcelock >/dev/null 2>&1 || true
  dpkg -s parcelock >/dev/null 2>&1 && echo "WARNING: parcelock is still installed" >&2
  [ -n "$created_user" ] && userdel -r "$USER_NAME" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" >/dev/null \
  || fail "apt-get install $deb"
[ "$(command -v parcelock-encrypt)" = /usr/bin/parcelock-encrypt ] || fail "parcelock-encrypt is not on the PATH"

if ! id "$USER_NAME" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/sh "$USER_NAME"
  created_user=1
fi
home=$(getent passwd "$USER_NAME" | cut -d: -f6)
rm -rf "$home/.config/parcelock" "$home/.local/state/parcelock"
mkdir -m 0700 "$work/runtime"
as_user() {
  (cd "$work" && runuser -u "$USER_NAME" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
     XDG_RUNTIME_DIR="$work/runtime" "$@")
}

# A recipient and a source; the certificate is the only .cer in the user's start folder.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/recipient.pem" \
  -subj /CN=parcelock-test -days 2 2>/dev/null
openssl x509 -in "$work/recipient.pem" -outform DER -out "$work/recipient.cer"
head -c 300000 /dev/urandom >"$work/plain.dat"
chown -R "$USER_NAME" "$work"
chmod 0755 "$work"

decrypts_to_source() {
  openssl cms -decrypt -binary -inform DER -in "$1" -recip "$work/recipient.pem" \
    -inkey "$work/key.pem" -out "$work/decrypted" && cmp -s "$work/decrypted" "$work/plain.dat"
}

# The command line, with the certificate named and found.
as_user parcelock-encrypt --cert recipient.cer plain.dat named.encrypt || fail "parcelock-encrypt --cert"
decrypts_to_source "$work/named.encrypt" || fail "the command line's output does not decrypt to the source"
as_user parcelock-encrypt plain.dat found.encrypt || fail "parcelock-encrypt with the certificate of the folder"
decrypts_to_source "$work/found.encrypt" || fail "the command line's output does not decrypt to the source"
[ "$(stat -c %U "$work/found.encrypt")" = "$USER_NAME" ] || fail "the output does not belong to the user"
set +e
as_user parcelock-encrypt plain.dat found.encrypt 2>/dev/null
status=$?
set -e
[ "$status" -eq 1 ] || fail "an existing target gave exit status $status, not 1"

# The window, driven by keyboard under a virtual display.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "Xvfb or xdotool missing: the window was not checked, the command line only"
  exit 0
fi
Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

as_user env DISPLAY="$DISPLAY" parcelock &
window_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Parcelock 2025$' | head -n 1) \
  || fail "the window did not appear"
xdotool windowfocus --sync "$window"
xdotool key --delay 50 alt+f type --delay 10 "$work/plain.dat"
xdotool key --delay 50 alt+k type --delay 10 "$work/window.encrypt"
xdotool key --delay 50 alt+u
for _ in $(seq 600); do
  [ -s "$work/window.encrypt" ] && decrypts_to_source "$work/window.encrypt" 2>/dev/null && break
  sleep 0.1
done
decrypts_to_source "$work/window.encrypt" || fail "the window's output does not decrypt to the source"
# The run ends with a message; close it, then the window.
sleep 1
xdotool key Return
sleep 0.5
xdotool search --name '^Parcelock 2025$' windowfocus --sync key alt+a 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$window_pid" 2>/dev/null && fail "the window did not close"
window_pid=

# The settings are the user's, in the user's home; nothing was written beside the program.
settings="$home/.config/parcelock/Parcelock.INI"
[ -f "$settings" ] || fail "no settings in $settings"
[ "$(stat -c %U "$settings")" = "$USER_NAME" ] || fail "$settings does not belong to the user"
grep -qF "$work/plain.dat" "$settings" || fail "$settings does not hold the recent source"
[ ! -e /usr/bin/Parcelock.INI ] || fail "settings were written beside the program"
echo "installed, used by $USER_NAME with both programs, removed"

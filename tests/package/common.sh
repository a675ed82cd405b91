# Shared by the package checks. Sourced; the sourcing script's $1 is the source folder and $2
# the build folder.
set -euo pipefail

readonly SKIP=77

skip() {
  echo "SKIPPED: $*"
  exit $SKIP
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need_tool() {
  command -v "$1" >/dev/null || skip "$1 is not installed (${2:-})"
}

# The package that package.build packed from the build; skips when there is none.
package_file() {
  local build_dir=$1 deb
  deb=$(ls "$build_dir"/packages/parcelock_*_amd64.deb 2>/dev/null | head -n 1 || true)
  [ -n "$deb" ] || skip "no package in $build_dir/packages (the test package.build makes it)"
  echo "$deb"
}

# Unpacks the package into $UNPACKED, a temporary folder removed on exit.
unpack_package() {
  UNPACKED=$(mktemp -d)
  trap 'rm -rf "$UNPACKED"' EXIT
  dpkg-deb -x "$1" "$UNPACKED"
}

# Width and height of a PNG, read from its header.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ' ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
  echo "$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))x$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))"
}

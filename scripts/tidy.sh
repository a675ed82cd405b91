#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the sources of every library and both programs (base/,
# engine/, settings/, trust/, history/, session/, res/, ui/, app/, cli/)
# against the compile database of a configured build ($PARCELOCK_BUILD_DIR, default
# build/). Any finding fails the run (WarningsAsErrors), so ./test.sh holds the tree clean.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PARCELOCK_BUILD_DIR:-build}
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy not found"
  exit 1
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "tidy: $build_dir/compile_commands.json missing; configure the build first"
  exit 1
fi
mapfile -t files < <(git ls-files 'base/*.cpp' 'engine/*.cpp' 'settings/*.cpp' 'trust/*.cpp' \
  'history/*.cpp' 'session/*.cpp' 'cli/*.cpp' 'res/*.cpp' 'ui/*.cpp' 'app/*.cpp')
# A source the build does not compile (the cipher not chosen) has no flags to check it with.
checked=()
for file in "${files[@]}"; do
  if grep -q "\"file\": \"$PWD/$file\"" "$build_dir/compile_commands.json"; then
    checked+=("$file")
  fi
done
# Two at a time: the machines have two cores. The summary of suppressed warnings goes; the
# findings stay on stdout.
start=$(date +%s)
if ! printf '%s\n' "${checked[@]}" |
  xargs -P 2 -n 4 "$tidy" -p "$build_dir" --quiet 2> >(grep -v -e '^[0-9]* warnings\? generated' \
    -e '^Suppressed' -e '^Use -header-filter' -e '^[0-9]* warnings\? and' >&2); then
  echo "tidy: findings above"
  exit 1
fi
echo "tidy: clean (${#checked[@]} files, $(($(date +%s) - start)) s)"

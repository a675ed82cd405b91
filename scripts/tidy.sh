#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the sources of base/, engine/, settings/, history/ and cli/ against
# the compile database of a configured build ($PARCELOCK_BUILD_DIR, default build/).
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
files=$(git ls-files 'base/*.cpp' 'engine/*.cpp' 'settings/*.cpp' 'history/*.cpp' 'cli/*.cpp')
# Two at a time: the machines have two cores.
printf '%s\n' $files | xargs -P 2 -n 4 "$tidy" -p "$build_dir" --quiet 2>/dev/null
echo "tidy: clean"

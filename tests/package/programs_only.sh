#!/usr/bin/env bash
# A build of the two programs alone (run.sh, the package) needs neither GoogleTest nor Qt Test
# and offers no test target.
source "$(dirname "$0")/common.sh"
source_dir=$1
need_tool cmake "cmake"
need_tool ninja "ninja-build"
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

# GoogleTest is made unfindable: a configure that still asks for it fails here.
cmake -S "$source_dir" -B "$build" -G Ninja -DPARCELOCK_BUILD_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; fail "configure without the tests"; }
! grep -q '^Qt6Test_DIR:.*[^D]$' "$build/CMakeCache.txt" || fail "Qt Test was looked up"

targets=$(cmake --build "$build" --target help)
for program in parcelock parcelock-encrypt; do
  grep -q "^$program:" <<<"$targets" || fail "no target $program"
done
! grep -qi 'test' <<<"$(grep -v '^test:' <<<"$targets" | grep -v 'parcelock_test_support' )" \
  || fail "test targets in a build without tests: $(grep -i test <<<"$targets")"
echo "the programs configure alone"

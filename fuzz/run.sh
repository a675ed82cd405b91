#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan into build-fuzz/ (or
# $PARCELOCK_FUZZ_BUILD_DIR) and runs each for a bounded time: FUZZ_SECONDS,
# 20 by default. Fails when a target finds an input that breaks it; the input
# is kept in the build folder's fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
build_dir=${PARCELOCK_FUZZ_BUILD_DIR:-build-fuzz}
if [ "$seconds" = 0 ]; then
  echo "fuzz: FUZZ_SECONDS=0, fuzzing skipped"
  exit 0
fi
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "fuzz: no clang found, fuzzing skipped"
  exit 0
fi

cmake -S . -B "$build_dir" -G Ninja -DPARCELOCK_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build_dir"

failed=()
for target in certificate_fuzzer ini_text_fuzzer; do
  corpus="$build_dir/fuzz/corpus/$target"
  findings="$build_dir/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/")
  dictionary="fuzz/${target%_fuzzer}.dict"
  [ -f "$dictionary" ] && options+=(-dict="$dictionary")
  echo "fuzz: $target for ${seconds} s"
  if ! "$build_dir/bin/$target" "${options[@]}" "$corpus" "$build_dir/fuzz/seeds/${target%_fuzzer}" \
       > "$build_dir/fuzz/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$build_dir/fuzz/$target.log"
    ls -l "$findings"
  else
    grep -E '^stat::number_of_executed_units|^Done ' "$build_dir/fuzz/$target.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz: no findings"

#!/usr/bin/env bash
# Installs what is missing (the decryptors the tests check against and the package checkers
# included), builds everything once, with the package's flags, and runs every test; the
# package tests pack that build.
#   ./test.sh [--sanitize] [CTEST ARGS...]
# --sanitize builds with ASan and UBSan into build-sanitize/ (no fuzzing, no package tests).
set -euo pipefail
cd "$(dirname "$0")"
sanitize=
if [ "${1:-}" = --sanitize ]; then
  sanitize=1
  shift
fi
bash scripts/install-deps.sh openssl libnss3-tools gpgsm gpg-agent libbcpkix-java \
  default-jdk-headless exfat-fuse exfatprogs fusefat dosfstools clang-14 libclang-rt-14-dev xvfb \
  xdotool openbox imagemagick x11-utils \
  dpkg-dev desktop-file-utils xdg-utils appstream lintian clang-format clang-tidy
# Formatting first: a quick failure before a long build.
bash scripts/check-format.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if [ -n "$sanitize" ]; then
  export PARCELOCK_BUILD_DIR=${PARCELOCK_BUILD_DIR:-build-sanitize}
  bash scripts/build.sh -DPARCELOCK_BUILD_TESTS=ON -DPARCELOCK_WERROR=$werror \
    -DPARCELOCK_SANITIZE=ON
  cd "$PARCELOCK_BUILD_DIR"
  exec env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j2 -LE package "$@"
fi
# One build for the tests and the package: the package tests pack this build (cpack).
mapfile -t package_flags < <(bash tests/package/package_flags.sh)
bash scripts/build.sh -DPARCELOCK_BUILD_TESTS=ON -DPARCELOCK_WERROR=$werror "${package_flags[@]}"
# clang-tidy over the libraries, against the build's compile database.
bash scripts/tidy.sh
# A short bounded run of each fuzz target, in a build of its own (build-fuzz/);
# its verdict counts once the tests have run.
fuzz_status=0
bash fuzz/run.sh || fuzz_status=$?
(cd "${PARCELOCK_BUILD_DIR:-build}" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@")
if [ "$fuzz_status" -ne 0 ]; then
  echo "test.sh: a fuzz target found a failing input (see the fuzz output above)"
  exit "$fuzz_status"
fi

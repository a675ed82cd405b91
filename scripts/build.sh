#!/usr/bin/env bash
# Configures and builds into build/ (or $PARCELOCK_BUILD_DIR). Extra arguments go to cmake;
# ccache compiles when it is installed.
# $PARCELOCK_TARGETS, when set, names the targets to build instead of all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libssl-dev libgcrypt20-dev
                qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools libgl-dev fonts-dejavu-core)
# GoogleTest only for a build with the tests (the default).
case " $* " in
  *" -DPARCELOCK_BUILD_TESTS=OFF "*) ;;
  *) BUILD_PACKAGES+=(libgtest-dev) ;;
esac
bash scripts/install-deps.sh "${BUILD_PACKAGES[@]}"

build_dir=${PARCELOCK_BUILD_DIR:-build}
launcher=()
case " $* " in
  *" -DCMAKE_CXX_COMPILER_LAUNCHER="*) ;;
  *) command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache) ;;
esac
cmake -S . -B "$build_dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
targets=()
for target in ${PARCELOCK_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" "${targets[@]}"

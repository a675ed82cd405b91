#!/usr/bin/env bash
# Configures and builds into build/ (or $PARCELOCK_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libssl-dev libgcrypt20-dev libgtest-dev
                qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core)
bash scripts/install-deps.sh "${BUILD_PACKAGES[@]}"

build_dir=${PARCELOCK_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"

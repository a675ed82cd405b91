#!/usr/bin/env bash
# Installs what is missing, builds the two programs (no tests), and opens the Parcelock window.
# PARCELOCK_NO_START=1 stops after the build.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh libqt6svg6 qt6-qpa-plugins
PARCELOCK_TARGETS="parcelock parcelock-encrypt" bash scripts/build.sh -DPARCELOCK_BUILD_TESTS=OFF
[ -n "${PARCELOCK_NO_START:-}" ] && exit 0
exec build/bin/parcelock "$@"

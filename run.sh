#!/usr/bin/env bash
# Installs what is missing, builds, and opens the Parcelock window.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh libqt6svg6 qt6-qpa-plugins
bash scripts/build.sh
exec build/bin/parcelock "$@"

#!/usr/bin/env bash
# Installs what is missing (the decryptors the tests check against and the package checkers
# included), builds everything, runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh openssl libnss3-tools xvfb xdotool \
  dpkg-dev desktop-file-utils appstream lintian
werror=OFF
[ -n "${CI:-}" ] && werror=ON
bash scripts/build.sh -DPARCELOCK_BUILD_TESTS=ON -DPARCELOCK_WERROR=$werror
cd "${PARCELOCK_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"

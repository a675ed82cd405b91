#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format; lists the files.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14)
bad=$(git ls-files '*.cpp' '*.h' | xargs -r "$format" --dry-run 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "check-format: these files differ from .clang-format (run: clang-format -i FILE):"
  echo "$bad"
  exit 1
fi
echo "check-format: all files formatted"

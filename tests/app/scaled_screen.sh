#!/usr/bin/env bash
# Every window of the program, at twice the scale, lies on a 1280x800 screen:
# scripts/screenshot_scaled.sh under Xvfb with openbox (as root in a mount
# namespace of its own). Skipped (77) where its tools are missing.
# Usage: scaled_screen.sh SOURCE_FOLDER PROGRAM PICTURE_FOLDER
set -euo pipefail
for tool in Xvfb openbox xdotool import xprop openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: not checked"; exit 77; }
done
exec bash "$1/scripts/screenshot_scaled.sh" "$2" "$3" 2

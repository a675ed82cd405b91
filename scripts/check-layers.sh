#!/usr/bin/env bash
# The layers as the compiler sees them: a library's sources find the public include/ folders and
# their own folder, never the repository root nor another library's private headers.
#   scripts/check-layers.sh [BUILD_DIR]   (reads BUILD_DIR/compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
database=${1:-${PARCELOCK_BUILD_DIR:-build}}/compile_commands.json
libraries=(base settings history res ui cli app engine)
[ -f "$database" ] || { echo "check-layers: $database missing"; exit 1; }
faults=0
checked=0
command=
while IFS= read -r line; do
  case "$line" in
    *'"command": '*) command=$line ;;
    *'"file": '*)
      file=${line#*\"file\": \"}
      file=${file%\"*}
      folder=${file#"$root"/}
      folder=${folder%%/*}
      [[ " ${libraries[*]} " == *" $folder "* ]] || continue
      checked=$((checked + 1))
      for word in $command; do
        [[ $word == -I* ]] || continue
        dir=${word#-I}
        dir=${dir%/}
        case "$dir" in
          "$root")
            echo "check-layers: ${file#"$root"/} sees the repository root"
            faults=$((faults + 1)) ;;
          "$root"/*/include | "$root/$folder" | "$root/$folder"/src) ;;
          "$root"/build* | "$root"/*/include/*) ;;
          "$root"/*)
            echo "check-layers: ${file#"$root"/} sees ${dir#"$root"/}, another library's own folder"
            faults=$((faults + 1)) ;;
        esac
      done ;;
  esac
done <"$database"
if [ "$checked" -eq 0 ]; then
  echo "check-layers: no library sources in $database"
  exit 1
fi
[ "$faults" -eq 0 ] || exit 1
echo "check-layers: $checked library sources keep to the layers"

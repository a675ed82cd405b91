#!/usr/bin/env bash
# The layers as the compiler and the linker see them: a library's sources find the public
# include/ folders and their own folder, never the repository root nor another library's private
# headers; and a library links only the project's libraries below it (the table `allowed`, read
# from the target_link_libraries calls of each folder's CMakeLists.txt), Qt only in res/, ui/ and
# app/.
#   scripts/check-layers.sh [BUILD_DIR]   (reads BUILD_DIR/compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
database=${1:-${PARCELOCK_BUILD_DIR:-build}}/compile_commands.json
libraries=(base engine settings trust history session res ui app cli)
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

# Link edges: each layer and the layers it may link directly. engine-headers is the engine's
# header alone (parcelock_engine_headers): the settings and the command line's parser use its
# types and none of its code, so they stay free of OpenSSL.
allowed=(
  "base:"
  "engine-headers:"
  "engine:engine-headers base"
  "settings:engine-headers base"
  "trust:settings base"
  "history:trust settings engine engine-headers base"
  "session:history trust settings engine engine-headers base"
  "res:"
  "ui:session res history trust settings engine engine-headers base"
  "app:ui res settings base"
  "cli:session history trust settings engine engine-headers base"
)
qt_layers=" res ui app "
declare -A may_link=()
for entry in "${allowed[@]}"; do
  may_link[${entry%%:*}]=" ${entry#*:} "
done

# A folder's CMakeLists.txt as one line without comments.
flat() { sed 's/#.*//' "$1/CMakeLists.txt" | tr '\n' ' '; }

# The layer of each library the project defines, by the folder that defines it.
declare -A layer_of=()
for folder in "${libraries[@]}"; do
  for name in $(flat "$folder" | grep -o 'add_\(library\|executable\)( *[A-Za-z0-9_.-]*' |
                sed 's/.*( *//'); do
    layer_of[$name]=$folder
  done
done
layer_of[parcelock_engine_headers]=engine-headers

# The layer of a library named in a link: as defined, else (a library made by a CMake function,
# parcelock_engine_openssl) by the folder its name starts with.
layer() {
  local name=$1 word
  if [ -n "${layer_of[$name]:-}" ]; then
    echo "${layer_of[$name]}"
    return
  fi
  word=${name#parcelock_}
  word=${word%%_*}
  if [[ " ${libraries[*]} " == *" $word "* ]]; then
    echo "$word"
  fi
}

edges=0
for folder in "${libraries[@]}"; do
  while IFS= read -r call; do
    [ -n "$call" ] || continue
    words=${call#*(}
    words=${words%)}
    read -r -a items <<<"$words"
    target=${items[0]}
    for item in "${items[@]:1}"; do
      case "$item" in
        PUBLIC | PRIVATE | INTERFACE) continue ;;
        Qt6::*)
          if [[ $qt_layers != *" $folder "* ]]; then
            echo "check-layers: $target ($folder/) links $item; Qt belongs to res/, ui/ and app/"
            faults=$((faults + 1))
          fi
          continue ;;
        *::*) continue ;;
      esac
      item=${item#\$<TARGET_OBJECTS:}
      item=${item%>}
      [[ $item == parcelock* || $item == \$\{* ]] || continue
      [[ $item == \$\{* ]] && continue # a library of the same function, in the same folder
      to=$(layer "$item")
      edges=$((edges + 1))
      if [ -z "$to" ]; then
        echo "check-layers: $target ($folder/) links $item, which no layer defines"
        faults=$((faults + 1))
      elif [ "$to" != "$folder" ] && [[ ${may_link[$folder]} != *" $to "* ]]; then
        echo "check-layers: $target ($folder/) links $item ($to), which $folder/ may not link"
        faults=$((faults + 1))
      fi
    done
  done < <(flat "$folder" | grep -o 'target_link_libraries([^)]*)' || true)
done
if [ "$edges" -eq 0 ]; then
  echo "check-layers: no link between the project's libraries found"
  exit 1
fi
[ "$faults" -eq 0 ] || exit 1
echo "check-layers: $checked library sources keep to the layers; $edges links follow the table"

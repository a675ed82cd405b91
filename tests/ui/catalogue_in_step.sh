#!/usr/bin/env bash
# The checked-in catalogue holds exactly the texts of the sources: lupdate, run
# over them into a copy, changes nothing; and every text with a count has its
# Bokmål singular and plural. Otherwise: `ninja -C build update_translations`.
#   catalogue_in_step.sh LUPDATE CATALOGUE [LUPDATE OPTIONS AND SOURCES...]
set -euo pipefail
lupdate=$1
catalogue=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$catalogue")"
cp "$catalogue" "$copy"
"$lupdate" -silent "$@" -ts "$copy"
if ! diff -u "$catalogue" "$copy"; then
  echo "catalogue_in_step: $catalogue is not in step with the sources (diff above)" >&2
  exit 1
fi
# A text with a count (%n) left unfinished would say "1 krypteringer".
if grep -A3 '<message numerus="yes">' "$catalogue" | grep -q 'type="unfinished"'; then
  echo "catalogue_in_step: a text with a count has no Bokmål forms in $catalogue" >&2
  exit 1
fi

#!/usr/bin/env bash
# The bash completion of both programs: every option that parcelock-encrypt's
# help names is offered, and an option's value is completed with the right
# kind of word. Usage: completion_test.sh SOURCE_DIR PARCELOCK_ENCRYPT
set -uo pipefail
source_dir=$1
program=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder "space folder"
touch report.dat -- -dashed.dat

source "$source_dir/packaging/bash-completion/parcelock-encrypt"
source "$source_dir/packaging/bash-completion/parcelock"
complete -p parcelock-encrypt >/dev/null || fail "no completion for parcelock-encrypt"
complete -p parcelock >/dev/null || fail "no completion for parcelock"

# What the completion offers for the last word of a command line: one a line, sorted.
offers() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect_offers() {
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$expected" ] || fail "'${*:2}' offers [$(tr '\n' ' ' <<<"$got")], not [$(tr '\n' ' ' <<<"$expected")]"
}

# Every option the help text names, long or short.
options=$("$program" --help | grep -oE -- '(^| |\[)-(-[a-z][-a-z]*|[A-Za-z])\b' | tr -d ' [' | sort -u)
[ -n "$options" ] || fail "no options found in the help text"
offered=$(offers _parcelock_encrypt parcelock-encrypt -)
for option in $options; do
  grep -qxF -- "$option" <<<"$offered" || fail "the completion does not offer $option"
done
# And nothing the program does not know.
for option in $offered; do
  [ "$option" = -- ] || grep -qxF -- "$option" <<<"$options" || fail "the completion offers $option, which the help does not name"
done

expect_offers "--cert" _parcelock_encrypt parcelock-encrypt --ce
expect_offers "report.dat" _parcelock_encrypt parcelock-encrypt --cert re
expect_offers "report.dat" _parcelock_encrypt parcelock-encrypt --cert = re
expect_offers $'folder\nspace folder' _parcelock_encrypt parcelock-encrypt --output-dir ""
expect_offers $'1\n2\n4\n8' _parcelock_encrypt parcelock-encrypt --jobs ""
expect_offers $'oaep\npkcs1' _parcelock_encrypt parcelock-encrypt --key-transport ""
expect_offers $'3des\naes256\naes256-gcm' _parcelock_encrypt parcelock-encrypt --cipher ""
expect_offers $'aes256\naes256-gcm' _parcelock_encrypt parcelock-encrypt --cipher = a
expect_offers "aes256-gcm" _parcelock_encrypt parcelock-encrypt --cipher aes256-
expect_offers "report.dat" _parcelock_encrypt parcelock-encrypt -q re
expect_offers "-dashed.dat" _parcelock_encrypt parcelock-encrypt -- -d
expect_offers "report.dat" _parcelock parcelock re
expect_offers "--" _parcelock parcelock -
expect_offers "-dashed.dat" _parcelock parcelock -- -d

[ "$failed" -eq 0 ] && echo "completion offers every option and value"
exit "$failed"

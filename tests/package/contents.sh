#!/usr/bin/env bash
# The package holds what an installed Parcelock needs, in the places the desktop looks.
source "$(dirname "$0")/common.sh"
need_tool dpkg-deb "dpkg"
deb=$(package_file "$2")
unpack_package "$deb"

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||')
expected=(
  usr/bin/parcelock
  usr/bin/parcelock-encrypt
  usr/share/applications/parcelock.desktop
  usr/share/metainfo/no.parcelock.Parcelock.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/parcelock.svg
  usr/share/man/man1/parcelock.1.gz
  usr/share/man/man1/parcelock-encrypt.1.gz
  usr/share/bash-completion/completions/parcelock
  usr/share/bash-completion/completions/parcelock-encrypt
  usr/share/doc/parcelock/copyright
  usr/share/doc/parcelock/changelog.gz
  usr/share/doc/parcelock/README.md
  usr/share/doc/parcelock/examples/Parcelock.INI
  usr/share/mime/packages/parcelock.xml
)
for edge in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${edge}x${edge}/apps/parcelock.png")
done
for path in "${expected[@]}"; do
  grep -qx "$path" <<<"$listing" || fail "$path is not in the package"
done

# Everything lives under /usr: nothing for the admin's /etc or /opt.
outside=$(grep -v '^usr/' <<<"$listing" | grep -v '^$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

for program in parcelock parcelock-encrypt; do
  [ -x "$UNPACKED/usr/bin/$program" ] || fail "$program is not executable"
  if command -v readelf >/dev/null; then
    ! readelf -S "$UNPACKED/usr/bin/$program" | grep -q '\.symtab' || fail "$program is not stripped"
  fi
done

# Each PNG is the size its folder promises, and the icon is not blank (a blank one
# compresses to well under a hundred bytes).
for edge in 16 32 48 64 128 256; do
  png="$UNPACKED/usr/share/icons/hicolor/${edge}x${edge}/apps/parcelock.png"
  [ "$(png_size "$png")" = "${edge}x${edge}" ] || fail "$png is $(png_size "$png"), not ${edge}x${edge}"
  [ "$(stat -c %s "$png")" -gt 200 ] || fail "$png looks empty"
done

# Manual pages: gzip'ed without errors, and they format without warnings.
for page in parcelock parcelock-encrypt; do
  gz="$UNPACKED/usr/share/man/man1/$page.1.gz"
  gzip -t "$gz" || fail "$gz is not a valid gzip file"
  zcat "$gz" | grep -q "^\.TH $(tr a-z A-Z <<<"$page") 1" || fail "$page.1 has no title line for $page"
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
done
# The command line's page lists every exit status.
page_text=$(zcat "$UNPACKED/usr/share/man/man1/parcelock-encrypt.1.gz")
for status in '.B 0' '.B 1' '.B 2' '.BR 128 + N'; do
  grep -qxF "$status" <<<"$page_text" || fail "parcelock-encrypt.1 does not list exit status '$status'"
done

# The bash completion is read by the shell: it must parse, and name its program.
for program in parcelock parcelock-encrypt; do
  completion="$UNPACKED/usr/share/bash-completion/completions/$program"
  bash -n "$completion" || fail "the completion for $program does not parse"
  grep -q "^complete .* $program\$" "$completion" || fail "the completion does not complete $program"
done

# --version prints the package's version: both come from the project's.
version=$("$UNPACKED/usr/bin/parcelock-encrypt" --version) || fail "parcelock-encrypt --version failed"
[ "$version" = "parcelock-encrypt $(dpkg-deb -f "$deb" Version)" ] ||
  fail "parcelock-encrypt --version says '$version', the package $(dpkg-deb -f "$deb" Version)"

# The dependencies came from the programs' shared libraries, plus what is loaded at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6svg6 libssl3 fonts-dejavu-core qt6-qpa-plugins; do
  grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
# The administrator's documentation names every key the programs read, and the
# manual page lists them too.
example="$UNPACKED/usr/share/doc/parcelock/examples/Parcelock.INI"
window_page=$(zcat "$UNPACKED/usr/share/man/man1/parcelock.1.gz")
# Every key the sources name (a recent-file prefix as its first key), so a new key
# cannot ship undocumented.
keys=$(cat "$1"/settings/include/settings/*.h |
  sed -n 's/^inline constexpr char kKey[A-Za-z]*\[\] = "\([A-Za-z]*\)";.*/\1/p')
[ -n "$keys" ] || fail "no settings keys found in the sources"
for key in $keys; do
  case $key in InFile | OutFile) key=${key}1 ;; esac
  grep -q "^;$key=" "$example" || fail "examples/Parcelock.INI does not show $key"
done
for key in CertificateFile RecipientFingerprint ContentCipher History DontShowAddExtension \
           SaveLogAs InFile OutFile; do
  grep -q "$key" <<<"$window_page" || fail "parcelock.1 does not list $key"
done
for page in parcelock parcelock-encrypt; do
  zcat "$UNPACKED/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH TRIPLE DES' ||
    fail "$page.1 does not say where Triple DES stands"
done
grep -q '^\.SH WHEN THE RECIPIENT CHANGES' <<<"$window_page" ||
  fail "parcelock.1 does not describe the recipient-changed question"
echo "package contents are complete"

#!/usr/bin/env bash
# One validator over what the package holds: desktop, metainfo or lintian.
source "$(dirname "$0")/common.sh"
check=$3
need_tool dpkg-deb "dpkg"
deb=$(package_file "$2")

case $check in
  desktop)
    need_tool desktop-file-validate "desktop-file-utils"
    unpack_package "$deb"
    entry="$UNPACKED/usr/share/applications/parcelock.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    # The keys a file manager's "Open with" and the menu depend on.
    for line in 'Exec=parcelock %f' 'Icon=parcelock' 'Terminal=false' 'Name=Parcelock 2025' \
                'Categories=Utility;Security;' 'MimeType=application/octet-stream;text/plain;'; do
      grep -qxF "$line" "$entry" || fail "the desktop entry lacks '$line'"
    done
    ;;
  metainfo)
    need_tool appstreamcli "appstream"
    unpack_package "$deb"
    metainfo=$(ls "$UNPACKED"/usr/share/metainfo/*.metainfo.xml)
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
    # The launchable names the desktop entry the package holds, and the file is named by its id.
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [ -f "$UNPACKED/usr/share/applications/$launchable" ] || fail "launchable $launchable is not in the package"
    id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
    [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$metainfo is not named after its id $id"
    ;;
  lintian)
    need_tool lintian "lintian"
    # No errors and no warnings; informational tags are not failures.
    lintian --fail-on error,warning "$deb" || fail "lintian"
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
echo "$check: passed"

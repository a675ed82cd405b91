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
                'Categories=Utility;Security;' 'MimeType=application/x-parcelock-flatfil;'; do
      grep -qxF "$line" "$entry" || fail "the desktop entry lacks '$line'"
    done
    ;;
  mime)
    # Offered for data files, never a candidate opener of text files: checked
    # as a desktop sees it, beside an installed text editor, in a data folder
    # of our own.
    need_tool update-mime-database "shared-mime-info"
    need_tool update-desktop-database "desktop-file-utils"
    need_tool xdg-mime "xdg-utils"
    unpack_package "$deb"
    data=$UNPACKED/xdg
    mkdir -p "$data/mime/packages" "$data/applications" "$UNPACKED/config" "$UNPACKED/home"
    cp /usr/share/mime/packages/freedesktop.org.xml "$UNPACKED"/usr/share/mime/packages/* \
      "$data/mime/packages/"
    cp "$UNPACKED"/usr/share/applications/parcelock.desktop "$data/applications/"
    printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Editor' 'Exec=editor %f' \
      'MimeType=text/plain;' >"$data/applications/editor.desktop"
    XDG_DATA_DIRS="$data" update-mime-database "$data/mime" >/dev/null
    update-desktop-database "$data/applications"
    glob_of() { awk -F: -v g="$1" '$3 == g {print $2}' "$data/mime/globs2"; }
    [ "$(glob_of '*.flt')" = application/x-parcelock-flatfil ] || fail "*.flt is $(glob_of '*.flt')"
    [ "$(glob_of '*.dat')" = application/x-parcelock-flatfil ] || fail "*.dat is $(glob_of '*.dat')"
    [ "$(glob_of '*.txt')" = text/plain ] || fail "*.txt became $(glob_of '*.txt')"
    query() {
      env -i PATH="$PATH" HOME="$UNPACKED/home" XDG_DATA_HOME="$UNPACKED/home" \
        XDG_CONFIG_HOME="$UNPACKED/config" XDG_CONFIG_DIRS="$UNPACKED/config" \
        XDG_DATA_DIRS="$data" xdg-mime query default "$1"
    }
    [ "$(query application/x-parcelock-flatfil)" = parcelock.desktop ] ||
      fail "data files open with '$(query application/x-parcelock-flatfil)'"
    [ "$(query text/plain)" = editor.desktop ] || fail "text files open with '$(query text/plain)'"
    ! grep -q '^text/plain=.*parcelock' "$data/applications/mimeinfo.cache" ||
      fail "parcelock is listed for text/plain"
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

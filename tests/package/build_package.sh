#!/usr/bin/env bash
# The package builds, and lands where the other checks look for it.
source "$(dirname "$0")/common.sh"
source_dir=$1
need_tool dpkg-deb "dpkg"
need_tool dpkg-shlibdeps "dpkg-dev"

deb=$(bash "$source_dir/scripts/package.sh")
[ -f "$source_dir/$deb" ] || fail "scripts/package.sh named $deb, which does not exist"
version=$(dpkg-deb -f "$source_dir/$deb" Version)
[ "$(basename "$deb")" = "parcelock_${version}_amd64.deb" ] || fail "unexpected name $deb for version $version"
echo "built $deb ($(stat -c %s "$source_dir/$deb") bytes)"

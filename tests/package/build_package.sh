#!/usr/bin/env bash
# Packs the tested build (cpack, from the build folder) into <build>/packages, where the other
# checks look for it. The build must have the package's flags (tests/package/package_flags.sh,
# as ./test.sh builds); another build skips, since its package would not be the one shipped.
source "$(dirname "$0")/common.sh"
source_dir=$1
build_dir=$2
need_tool dpkg-deb "dpkg"
need_tool dpkg-shlibdeps "dpkg-dev"
need_tool dpkg-buildflags "dpkg-dev"

while IFS= read -r argument; do
  setting=${argument#-D}
  name=${setting%%=*}
  grep -qxE "${name}:[A-Z]+=$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"${setting#*=}")" \
    "$build_dir/CMakeCache.txt" ||
    skip "$build_dir is not built with the package's flags ($name); ./test.sh builds with them"
done < <(bash "$(dirname "$0")/package_flags.sh")

out_dir=$build_dir/packages
rm -f "$out_dir"/parcelock_*.deb
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out_dir" >"$build_dir/cpack.log" 2>&1 ||
  { cat "$build_dir/cpack.log"; fail "cpack"; }
deb=$(ls "$out_dir"/parcelock_*.deb)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "parcelock_${version}_amd64.deb" ] || fail "unexpected name $deb for version $version"
echo "built $deb ($(stat -c %s "$deb") bytes)"

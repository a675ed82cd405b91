#!/usr/bin/env bash
# Builds the Debian package: a Release build of the two programs in build/package-build
# (the test build in build/ is left alone), packed by CPack into
# build/packages/parcelock_<version>_amd64.deb. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev: dpkg-shlibdeps finds the package's dependencies, dpkg-buildflags its hardening.
bash scripts/install-deps.sh dpkg-dev binutils
build_dir=build/package-build
out_dir=build/packages

# Debian's hardening flags, bind-now included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
PARCELOCK_BUILD_DIR=$build_dir bash scripts/build.sh \
  -DCMAKE_BUILD_TYPE=Release -DPARCELOCK_BUILD_TESTS=OFF "${launcher[@]}" \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >&2

(cd "$build_dir" && rm -f ./*.deb && cpack -G DEB >&2)
mkdir -p "$out_dir"
rm -f "$out_dir"/parcelock_*.deb
deb=$(ls "$build_dir"/parcelock_*.deb)
mv "$deb" "$out_dir/"
echo "$out_dir/$(basename "$deb")"
